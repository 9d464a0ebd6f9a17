// The output stage: compliance-voltage level, voltage measurement and the
// module self-test.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "stimulus/ModuleGrading.h"
#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

// Returns payload bytes 1 to n of a logged request buffer, skipping byte 0, so the buffer must
// hold at least n + 1 bytes. The tests compare only this prefix: the command byte followed by its
// first arguments.
std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& buffer, std::size_t n) {
    return {buffer.begin() + 1, buffer.begin() + 1 + static_cast<std::ptrdiff_t>(n)};
}

// Builds a ForcedStatus fault that makes the simulated device answer the given command with the
// given status. skip is passed through unchanged; as the self-test cases use it, skip 0 hits the
// first matching request and skip 1 the second.
sim::Fault statusOn(std::uint8_t command, std::uint8_t status, int skip = 0) {
    sim::Fault fault;
    fault.kind = sim::FaultKind::ForcedStatus;
    fault.command = command;
    fault.value = status;
    fault.skip = skip;
    return fault;
}

class OutputVoltage : public VirtualBench {};

// The hardware allows levels 7 to 15 and the soft limit caps writes at 10, so only 7 to 10 may be
// written. Each refused case checks that nothing was sent and that the record was not touched.
TEST_F(OutputVoltage, WritesOnlyWithinTheSoftAndHardLevels) {
    sim::StimulatorSetup setup;
    setup.softLimits.maxVoltageLevel = 10;
    setup.hardware.minVoltageLevel = 7;
    setup.hardware.maxVoltageLevel = 15;
    // Both kinds of limit must be in the setup before connecting, because the library reads them
    // during the connection.
    auto device = plugAndConnect(setup);
    const struct {
        std::uint8_t readWrite;
        int level;
        ZResult expected;
        bool sent;
    } cases[] = {
        {0, 3, ZResult::Success, true},  // a read takes any level and still sends it
        {2, 9, ZResult::InvalidReadWrite, false}, {1, 12, ZResult::VoltageAboveLimit, false},
        {1, 5, ZResult::InvalidVoltage, false},   {1, -1, ZResult::InvalidVoltage, false},
        {1, 7, ZResult::Success, true},           {1, 10, ZResult::Success, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.readWrite} << " level " << c.level);
        // Clearing the log makes requests() count only the call made for this case.
        device->clearLog();
        // 0xBEEF is a sentinel: if it is still there, the library never wrote the record.
        ZMaxOutputVoltage output{0xBEEF};
        EXPECT_EQ(stimulator.maxOutputVoltage(&output, c.readWrite, static_cast<ZOCVolt>(c.level)),
                  c.expected);
        ASSERT_EQ(device->requests().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            // A sent request carries command 0x0C, the read/write flag and the level as a single
            // byte. A read with level 3 sends 3 even though a write of 3 would be refused.
            EXPECT_EQ(
                payload(device->requests()[0], 3),
                (std::vector<std::uint8_t>{0x0C, c.readWrite, static_cast<std::uint8_t>(c.level)}));
            EXPECT_NE(output.voltage, 0xBEEF);
        } else {
            EXPECT_EQ(output.voltage, 0xBEEF);
        }
    }
    // The last successful write in the table sets 10, and the read of level 3 that came earlier
    // changed nothing, so the device ends up holding 10.
    EXPECT_EQ(device->outputVoltageLevel(), 10);
    ZMaxOutputVoltage output{};
    EXPECT_EQ(stimulator.maxOutputVoltage(nullptr, 0, ZOCVolt::Level0), ZResult::NullPointer);
    // A forced status 8 on the 0x0C reply comes back to the caller as InvalidVoltage, and the
    // output record keeps its sentinel.
    device->injectFault(statusOn(0x0C, 8));
    output.voltage = 0xBEEF;
    EXPECT_EQ(stimulator.maxOutputVoltage(&output, 0, ZOCVolt::Level0), ZResult::InvalidVoltage);
    EXPECT_EQ(output.voltage, 0xBEEF);
}

class Measurement : public VirtualBench {};

// Checks run in a fixed order, module, then electrode range, then the record pointer, then the map
// lookup. The earliest failing check decides the result, as shown by module 16 with electrode 1
// giving InvalidModule.
TEST_F(Measurement, ChecksInOrderAndSendsTheMappedChannel) {
    auto device = plugAndConnect();
    ZElectrodeChannelMap map{};
    // bank1[k] serves electrode k + 1, so electrode 1 maps to channel 96 and electrode 32 to 96 -
    // 31 = 65. Bank 2 keeps the zeros from map{}.
    for (std::uint8_t k = 0; k < 32; ++k) {
        map.bank1[k] = static_cast<std::uint8_t>(96 - k);
    }
    // The map has to be installed first, because the sent channel comes from it and not from the
    // electrode number.
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&map), ZResult::Success);
    ZOutputMeasurement output{};
    const struct {
        std::uint8_t module;
        std::uint8_t electrode;
        ZOutputMeasurement* record;
        ZResult expected;
        int channel;  // -1: nothing sent
    } cases[] = {
        {16, 1, nullptr, ZResult::InvalidModule, -1},
        {0, 101, nullptr, ZResult::InvalidElectrode, -1},
        {0, 1, nullptr, ZResult::NullPointer, -1},
        // Electrodes 97 to 100 have no map entry: refused after every other check.
        {0, 97, &output, ZResult::InvalidElectrode, -1},
        {0, 100, &output, ZResult::InvalidElectrode, -1},
        {0, 1, &output, ZResult::Success, 96},
        {15, 32, &output, ZResult::Success, 65},
        {0, 33, &output, ZResult::Success, 0},  // bank 2 was mapped to nothing
        {0, 0, &output, ZResult::Success, 0},   // electrode 0 is always channel 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "module " << int{c.module} << " electrode " << int{c.electrode});
        device->clearLog();
        EXPECT_EQ(stimulator.measureOutputVoltage(c.record, c.module, c.electrode), c.expected);
        if (c.channel < 0) {
            EXPECT_TRUE(device->requests().empty());
        } else {
            ASSERT_EQ(device->requests().size(), 1u);
            // The request carries command 0x02, the module and the mapped channel, never the
            // electrode number itself.
            EXPECT_EQ(
                payload(device->requests()[0], 3),
                (std::vector<std::uint8_t>{0x02, c.module, static_cast<std::uint8_t>(c.channel)}));
        }
    }
}

TEST_F(Measurement, FillsTheRecordOnlyOnSuccess) {
    auto device = plugAndConnect();
    ZOutputMeasurement output{};
    ASSERT_EQ(stimulator.measureOutputVoltage(&output, 0, 1), ZResult::Success);
    // A healthy module on the 100 uA test pattern: 100 units per microampere.
    EXPECT_EQ(output.measurement[0], 0);
    // At 100 units per microampere, the 100 uA pattern reads 100 x 100 = 10000 in the positive
    // phase and -10000 in the negative one.
    EXPECT_EQ(output.measurement[1], 10000);
    EXPECT_EQ(output.measurement[3], -10000);
    // Filling every byte with 0x5A gives a known image, so memcmp can prove that a refused call
    // wrote nothing at all.
    std::memset(&output, 0x5A, sizeof output);
    const ZOutputMeasurement before = output;
    // Status 16 on the 0x02 reply is reported as InvalidModule.
    device->injectFault(statusOn(0x02, 16));
    EXPECT_EQ(stimulator.measureOutputVoltage(&output, 0, 1), ZResult::InvalidModule);
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
}

// On a locked device, DeviceLocked wins over module 16, electrode 200 and a null record, and no
// request is sent.
TEST_F(Measurement, LockedDeviceRefusesBeforeAnyArgument) {
    sim::StimulatorSetup setup;
    setup.lockByte = 1;
    auto device = plugAndConnect(setup);
    EXPECT_EQ(stimulator.measureOutputVoltage(nullptr, 16, 200), ZResult::DeviceLocked);
    ZTestModules results{};
    EXPECT_EQ(stimulator.testModules(&results), ZResult::DeviceLocked);
    EXPECT_EQ(stimulator.testModules(nullptr), ZResult::DeviceLocked);
    EXPECT_TRUE(device->requests().empty());
    stimulator.disconnect();
    // Once disconnected, the same calls report NotConnected instead of DeviceLocked.
    EXPECT_EQ(stimulator.measureOutputVoltage(nullptr, 16, 200), ZResult::NotConnected);
    EXPECT_EQ(stimulator.testModules(nullptr), ZResult::NotConnected);
}

class SelfTest : public VirtualBench {
protected:
    // Modules 0 healthy, 1 faulty, 2 disabled, 3 absent, 4 healthy; the hardware
    // declares 4 modules, so the test covers positions 0 to 3.
    static sim::StimulatorSetup mixedModules() {
        sim::StimulatorSetup setup;
        // Five module entries, but moduleCount 4 limits grading to positions 0 to 3, so healthy
        // module 4 is never measured.
        setup.modules.assign(5, sim::ModuleSetup{});
        setup.modules[1].faulty = true;
        setup.modules[2].status = 2;
        setup.modules[3].status = 0;
        setup.hardware.moduleCount = 4;
        return setup;
    }

    // Commands and module indexes of the requests sent since the log was cleared.
    std::vector<std::vector<std::uint8_t>> sent(const sim::VirtualStimulator& device) {
        // Keeps the first three payload bytes of each logged request: the command and its first
        // two arguments.
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& request : device.requests()) {
            out.push_back(payload(request, 3));
        }
        return out;
    }
};

// moduleResult is prefilled with 7 so that any entry the library does not write shows up.
// Positions 3 to 15, absent or beyond the declared count, must come back 0.
TEST_F(SelfTest, GradesEveryDeclaredModule) {
    auto device = plugAndConnect(mixedModules());
    ASSERT_EQ(stimulator.isDeviceLocked(), 0);
    ZTestModules results{};
    std::fill(std::begin(results.moduleResult), std::end(results.moduleResult), 7);
    ASSERT_EQ(stimulator.testModules(&results), ZResult::Success);
    const std::int32_t expected[16] = {kModulePassed, kModuleFailed, kModuleDisabled};
    EXPECT_TRUE(
        std::equal(std::begin(expected), std::end(expected), std::begin(results.moduleResult)));
    // Healthy module 0 reads the full 10000; faulty module 1 reads half of that, 5000, and is
    // graded failed.
    EXPECT_EQ(results.moduleMeasurement[0].measurement[1], 10000);
    EXPECT_EQ(results.moduleMeasurement[1].measurement[1], 5000);
    // The test pattern, then only the enabled modules, on channel 0.
    const std::vector<std::vector<std::uint8_t>> requests{{0x11, 0, 0}, {0x02, 0, 0}, {0x02, 1, 0}};
    EXPECT_EQ(sent(*device), requests);
}

// On the coarse device the pattern is 1 step, which the library must turn into 100 uA before
// grading. Otherwise the healthy modules would not all grade as passed while module 6 grades as
// failed.
TEST_F(SelfTest, ScalesTheTestPatternToMicroamperes) {
    sim::StimulatorSetup setup;
    setup.serialNumber = 0x00010001;  // the test pattern is 1 step of 100 uA
    setup.modules[6].faulty = true;
    plugAndConnect(setup);
    ZTestModules results{};
    ASSERT_EQ(stimulator.testModules(&results), ZResult::Success);
    for (std::size_t module = 0; module < 16; ++module) {
        EXPECT_EQ(results.moduleResult[module], module == 6 ? kModuleFailed : kModulePassed)
            << module;
    }
}

// A refused measurement does not stop the loop. That module is left as not tested, and the return
// value is the status of the last measurement only. For example, when the first measurement is
// refused and the second succeeds, the call returns Success.
TEST_F(SelfTest, ReturnsTheLastMeasurementsResult) {
    const struct {
        const char* name;
        int failingMeasurement;  // which enabled module's measurement the device refuses
        ZResult expected;
        std::int32_t result0;
        std::int32_t result1;
    } cases[] = {
        {"first fails, last succeeds", 0, ZResult::Success, kModuleNotTested, kModuleFailed},
        {"last fails", 1, ZResult::InvalidModule, kModulePassed, kModuleNotTested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh device, and the disconnect and unplug at the end of the loop let
        // the next plugAndConnect start clean.
        auto device = plugAndConnect(mixedModules());
        device->injectFault(statusOn(0x02, 16, c.failingMeasurement));
        ZTestModules results{};
        // Only the measurements carry the 0x5A sentinel. moduleResult starts at zero and is
        // written by the library.
        std::memset(&results.moduleMeasurement, 0x5A, sizeof results.moduleMeasurement);
        EXPECT_EQ(stimulator.testModules(&results), c.expected);
        EXPECT_EQ(results.moduleResult[0], c.result0);
        EXPECT_EQ(results.moduleResult[1], c.result1);
        // The refused module's measurement is left as it was.
        EXPECT_EQ(results.moduleMeasurement[c.failingMeasurement].measurement[1], 0x5A5A);
        stimulator.disconnect();
        bus.unplug(device);
    }
}

TEST_F(SelfTest, TestPatternFailureLeavesTheRecordAlone) {
    auto device = plugAndConnect();
    // Status 21 on the pattern read makes testModules return ConfigurationNotDefined at once. It
    // sends no measurement and leaves the prefilled results as they were.
    device->injectFault(statusOn(0x11, 21));
    ZTestModules results{};
    std::fill(std::begin(results.moduleResult), std::end(results.moduleResult), 7);
    EXPECT_EQ(stimulator.testModules(&results), ZResult::ConfigurationNotDefined);
    EXPECT_EQ(results.moduleResult[0], 7);
    EXPECT_EQ(device->requests().size(), 1u);
}

// With no modules declared, the pattern is still read, which is the one request. Every result is
// set to not tested, and the measurements keep their sentinel.
TEST_F(SelfTest, NoModulesMeansNoMeasurements) {
    sim::StimulatorSetup setup;
    setup.modules.clear();
    setup.hardware.moduleCount = 0;
    auto device = plugAndConnect(setup);
    ZTestModules results{};
    std::fill(std::begin(results.moduleResult), std::end(results.moduleResult), 7);
    std::memset(&results.moduleMeasurement, 0x5A, sizeof results.moduleMeasurement);
    EXPECT_EQ(stimulator.testModules(&results), ZResult::Success);
    for (const std::int32_t result : results.moduleResult) {
        EXPECT_EQ(result, kModuleNotTested);
    }
    EXPECT_EQ(results.moduleMeasurement[0].measurement[0], 0x5A5A);  // not cleared
    EXPECT_EQ(device->requests().size(), 1u);
    // The null check happens only on a connected, unlocked device, as the locked test shows
    // DeviceLocked taking precedence.
    EXPECT_EQ(stimulator.testModules(nullptr), ZResult::NullPointer);
}

}  // namespace
}  // namespace zstim::test
