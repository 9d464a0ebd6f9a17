// A stimulator that answers every request with bytes the fuzzer chose, while a
// sequence of public calls, also the fuzzer's choice, runs against it. Besides
// the sanitizers' findings, each call is checked against what its member
// promises whatever the device says: what it may send, and what it leaves alone
// when it fails.
//
// Input: byte 0 is the length L of the call script in bytes 1 to L; the rest is
// the device's answers (AnswerScript in ScriptedStimulator.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ByteReader.h"
#include "FuzzCheck.h"
#include "ScriptedStimulator.h"
#include "zstim/ZStimulator.h"

namespace zstim::fuzz {
namespace {

// Driver::run has one case per value. LLVMFuzzerTestOneInput takes a selector byte modulo Count
// (13), so Count itself is never chosen; for example, byte 200 gives 200 % 13 = 5, ReadPattern.
enum class Call : std::uint8_t {
    Getters,
    ReadDeviceInfo,
    ReadSoftLimits,
    ReadHardwareValues,
    ReadEeprom,
    ReadPattern,
    TestModules,
    ReadSequenceStatus,
    ReadOutputVoltage,
    MeasureOutputVoltage,
    ConfigurePattern,
    Disconnect,
    Connect,
    Count
};

// The fields of the records with padding between them, for comparison.
auto fieldsOf(const ZMaximumValues& r) {
    // std::tie builds a tuple of references, so == compares the named members one by one and never
    // looks at padding bytes. memcmp would compare those bytes too, and they need not keep the
    // marker through a copy.
    return std::tie(r.maxVoltageLevel, r.maxAmplitude, r.maxCharge, r.maxFrequency);
}
// Every member of the hardware record is listed, so a change to any field the driver fills shows
// up in the comparison.
auto fieldsOf(const ZReadHardwareValuesOutput& r) {
    return std::tie(r.maxHardAmplitude, r.maxHardVoltageLevel, r.minHardVoltageLevel,
                    r.maxHardCharge, r.maxHardFrequency, r.minHardFrequency, r.maxHardWidth,
                    r.maxHardInterphase, r.moduleCount);
}
auto fieldsOf(const ZStimulusConfiguration& r) {
    return std::tie(r.waveformType, r.pulses, r.amplitude1, r.amplitude2, r.width1, r.width2,
                    r.frequency, r.interphase);
}

// Whether a record holds what it held.
template <typename Record>
bool same(const Record& a, const Record& b) {
    // The trait holds only for types with no padding and one bit pattern per value, so memcmp is
    // exact there. Any other record used with same() needs a fieldsOf overload, or the code does
    // not compile.
    if constexpr (std::has_unique_object_representations_v<Record>) {
        return std::memcmp(&a, &b, sizeof(Record)) == 0;
    } else {
        return fieldsOf(a) == fieldsOf(b);
    }
}

// A record filled with a byte that no member writes all over it.
template <typename Record>
Record marked() {
    // The record is value-initialised first, then every byte, padding included, is set to 0xA5. A
    // uint16 field then reads 0xA5A5 and a uint32 field 0xA5A5A5A5, which a member is unlikely to
    // write.
    Record record{};
    std::memset(&record, 0xA5, sizeof(Record));
    return record;
}

// This reads a big-endian 16-bit value from payload bytes k and k+1. For k = 6 it returns
// request[7] << 8 | request[8]. at() throws on a short request, and the uncaught exception ends
// the run.
std::uint16_t be16(const std::vector<std::uint8_t>& request, std::size_t k) {
    // Request payload byte k sits after the report id.
    return static_cast<std::uint16_t>((request.at(k + 1) << 8) | request.at(k + 2));
}

// Driver owns the ZStimulator under test. Before each call it records whether the object was
// connected or locked and how many requests had been logged, so each check judges only that call's
// traffic against the state the member saw.
class Driver {
public:
    // The reference points into the process-wide ScriptedHidAccess from scriptedAccess(), which
    // outlives every Driver.
    explicit Driver(ScriptedHidAccess& access) : script_(access.script()) {}

    // The scripted layer offers exactly one device, serial 1, so the scan must find exactly that
    // one. The first connect's outcome depends on the fuzzed answers, so every later call may find
    // the object connected or not.
    void start() {
        std::vector<std::uint32_t> serials;
        check(ZStimulator::scanForDevices(serials) == ZResult::Success, "scan succeeds");
        check(serials == std::vector<std::uint32_t>{1}, "the scan finds serial 1");
        check(stimulator_.setDevice(0) == ZResult::Success, "index 0 can be selected");
        connect(ZInterfaceType::Usb);
    }

    // This is the snapshot the refusal checks rely on: connected_ and locked_ are taken before the
    // call, so a call that changes the state is judged by the state it started in.
    void run(Call call, ByteReader& args) {
        connected_ = stimulator_.isConnected() == 1;
        locked_ = stimulator_.isDeviceLocked() == 1;
        sentBefore_ = script_.requests().size();
        switch (call) {
            case Call::Getters:
                getters();
                break;
            case Call::ReadDeviceInfo:
                readDeviceInfo();
                break;
            case Call::ReadSoftLimits:
                readSoftLimits();
                break;
            case Call::ReadHardwareValues:
                readHardwareValues();
                break;
            case Call::ReadEeprom:
                readEeprom();
                break;
            case Call::ReadPattern:
                // byte % 18 - 1 spans the integers -1 to 16, so ids just outside 0 to 15 are tried
                // as well. Byte 0 gives -1 and byte 17 gives 16.
                readPattern(static_cast<ZConfig>(static_cast<int>(args.byte() % 18) - 1));
                break;
            case Call::TestModules:
                testModules();
                break;
            case Call::ReadSequenceStatus:
                readSequenceStatus();
                break;
            case Call::ReadOutputVoltage:
                // The signed cast turns bytes 128 to 255 into -128 to -1, so negative levels are
                // tried as well; 0xFF becomes -1.
                readOutputVoltage(static_cast<ZOCVolt>(static_cast<std::int8_t>(args.byte())));
                break;
            case Call::MeasureOutputVoltage: {
                // The module is read in its own statement because the evaluation order of function
                // arguments is unspecified. Two args.byte() calls in one argument list could take
                // module and electrode in either order.
                const std::uint8_t module = args.byte();
                measureOutputVoltage(module, args.byte());
                break;
            }
            case Call::ConfigurePattern:
                configurePattern(args);
                break;
            case Call::Disconnect:
                // Disconnect is expected to succeed whether or not the object was connected, and
                // afterwards every getter must report the unconnected defaults.
                check(stimulator_.disconnect() == ZResult::Success, "disconnect never fails");
                check(sent() == 0, "disconnect sends nothing");
                checkDefaults();
                break;
            case Call::Connect:
                // The integers 0 to 2 are tried as interface types. connect() expects any of them
                // other than Default and Usb to be refused.
                connect(static_cast<ZInterfaceType>(args.byte() % 3));
                break;
            // Unreachable from the fuzz entry, since the selector is taken modulo Count.
            case Call::Count:
                break;
        }
    }

    // The result is discarded; only the sanitizers can object to this last disconnect.
    void finish() { (void)stimulator_.disconnect(); }

private:
    // requests() also counts reports whose write failed, so an attempted send counts as sent.
    std::size_t sent() const { return script_.requests().size() - sentBefore_; }
    // Callers use this only once sent() is 1; back() on an empty log is undefined.
    const std::vector<std::uint8_t>& lastRequest() const { return script_.requests().back(); }

    // A member that needs a connection refuses at once without one.
    bool refusedUnconnected(ZResult result) {
        // Returning true tells the caller to skip its remaining checks. When connected, the result
        // is not judged here.
        if (connected_) {
            return false;
        }
        check(result == ZResult::NotConnected, "an unconnected object answers NotConnected");
        check(sent() == 0, "an unconnected object sends nothing");
        return true;
    }

    // The members a lock forbids refuse before they send anything.
    bool refusedLocked(ZResult result) {
        // Only testModules and measureOutputVoltage consult this, after refusedUnconnected, so a
        // lock is judged only on a connected object.
        if (!locked_) {
            return false;
        }
        check(result == ZResult::DeviceLocked, "a locked device answers DeviceLocked");
        check(sent() == 0, "a locked device is sent nothing");
        return true;
    }

    // While unconnected the getters report the defaults.
    void checkDefaults() {
        check(stimulator_.isConnected() == 0, "not connected");
        // Unconnected means locked, so members guarded by the lock refuse either way.
        check(stimulator_.isDeviceLocked() == 1, "an unconnected object counts as locked");
        check(stimulator_.getNumberModules() == 16, "default module count");
        // The default packs 215 into the high 16 bits and step 1 into the low 16: (215 << 16) | 1
        // = 14090241.
        check(stimulator_.getMinMaxAmplitude() == ((215U << 16) | 1U), "default amplitudes");
        check(stimulator_.getMaxHardCharge() == 950000, "default charge limit");
        check(stimulator_.getMinHardFrequency() == 4, "default lowest frequency");
        check(stimulator_.getMaxHardFrequency() == 5000, "default highest frequency");
        check(stimulator_.getMaxHardWidth() == 65535, "default width limit");
        check(stimulator_.getMaxHardInterphase() == 65535, "default interphase limit");
        check(stimulator_.getMotherboardFirmwareVersion() == 0, "no firmware version");
        check(stimulator_.getProtocolVersion() == 0, "no protocol version");
        const std::uint32_t serial = stimulator_.getSerialNumber();
        // Both 0 and all ones are accepted as the empty serial.
        check(serial == 0 || serial == 0xFFFFFFFF, "no serial number");
    }

    // start() calls this outside run(), so the snapshot is taken again here.
    void connect(ZInterfaceType type) {
        connected_ = stimulator_.isConnected() == 1;
        sentBefore_ = script_.requests().size();
        const ZResult result = stimulator_.connect(type, nullptr);
        if (connected_) {
            check(result == ZResult::AlreadyConnected, "a second connect is refused");
            check(sent() == 0, "a second connect sends nothing");
            return;
        }
        // Device information, soft limits, hardware values and five EEPROM blocks.
        check(sent() <= 8, "the handshake sends at most eight requests");
        // An unknown type must fail with InvalidSelection and no traffic. It then falls through to
        // checkDefaults, like any failed connect.
        if (type != ZInterfaceType::Default && type != ZInterfaceType::Usb) {
            check(result == ZResult::InvalidSelection && sent() == 0,
                  "an unknown interface type is refused before any traffic");
        }
        // Only a failed connect is required to leave the defaults behind.
        if (result == ZResult::Success) {
            check(stimulator_.isConnected() == 1, "a successful connect connects");
            return;
        }
        checkDefaults();
    }

    void getters() {
        const std::int8_t connected = stimulator_.isConnected();
        check(connected == 0 || connected == 1, "isConnected is 0 or 1");
        const std::int8_t locked = stimulator_.isDeviceLocked();
        check(locked == 0 || locked == 1, "isDeviceLocked is 0 or 1");
        const std::int8_t unsafe = stimulator_.isSafetyDisabled();
        check(unsafe == 0 || unsafe == 1, "isSafetyDisabled is 0 or 1");
        // The low 16 bits of the packed amplitude word hold the step; the unconnected default is
        // 1.
        const std::uint32_t step = stimulator_.getMinMaxAmplitude() & 0xFFFFU;
        check(step == 1 || step == 100, "the amplitude step is 1 or 100");
        // Exactly 16 entries: the sanitizer catches a copy of the declared module
        // count when that is larger.
        auto versions = std::make_unique<std::uint16_t[]>(16);
        // These arrays are heap-allocated for the same reason as the version array: a write past
        // entry 15 lands outside the allocation, where the sanitizer sees it.
        auto statuses = std::make_unique<std::uint8_t[]>(16);
        check(stimulator_.getModuleFirmwareVersion(versions.get()) == ZResult::Success,
              "getModuleFirmwareVersion");
        check(stimulator_.getModuleStatus(statuses.get()) == ZResult::Success, "getModuleStatus");
        ZVersion version{};
        check(stimulator_.libVersion(&version) == ZResult::Success, "libVersion");
        // getInterface() is required to be Usb in both connected and unconnected states.
        check(stimulator_.getInterface() == ZInterfaceType::Usb, "a USB interface");
        (void)stimulator_.getSerialNumber();
        (void)stimulator_.getMotherboardFirmwareVersion();
        (void)stimulator_.getProtocolVersion();
        (void)stimulator_.getUSBAddress();
        (void)stimulator_.getMaxHardCharge();
        (void)stimulator_.getMinHardFrequency();
        (void)stimulator_.getMaxHardFrequency();
        (void)stimulator_.getNumberModules();
        (void)stimulator_.getMaxHardWidth();
        (void)stimulator_.getMaxHardInterphase();
        // Any getter that reached the device would show up here as a logged request.
        check(sent() == 0, "getters send nothing");
        if (connected == 0) {
            checkDefaults();
        }
    }

    void readDeviceInfo() {
        // On failure the record must still equal this marked copy byte for byte, or field by field
        // for padded types.
        const auto before = marked<ZDeviceInfo>();
        ZDeviceInfo info = before;
        const ZResult result = stimulator_.readDeviceInfo(&info);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() == 1, "readDeviceInfo sends one request");
        check(result == ZResult::Success || same(info, before),
              "a failed readDeviceInfo leaves the record alone");
    }

    void readSoftLimits() {
        const auto before = marked<ZMaximumValues>();
        ZMaximumValues limits = before;
        // Only the record is fuzzed here; the other arguments are fixed at 0 and Level0.
        const ZResult result = stimulator_.stimulusMaxValues(&limits, 0, ZOCVolt::Level0, 0, 0, 0);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() == 1, "a read of the soft limits sends one request");
        check(result == ZResult::Success || same(limits, before),
              "a failed read of the soft limits leaves the record alone");
    }

    void readHardwareValues() {
        auto values = marked<ZReadHardwareValuesOutput>();
        const ZResult result = stimulator_.ReadHardwareValues(&values);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() == 1, "ReadHardwareValues sends one request");
        // Unlike the other readers, a failed ReadHardwareValues must leave the record zeroed
        // rather than unchanged. Starting from the 0xA5 marker makes a missing reset visible.
        check(result == ZResult::Success || same(values, ZReadHardwareValuesOutput{}),
              "a failed ReadHardwareValues leaves the record zeroed");
    }

    void readEeprom() {
        auto eeprom = marked<ZReadEEpromOutput>();
        const ZResult result = stimulator_.ReadEeprom(&eeprom);
        if (refusedUnconnected(result)) {
            return;
        }
        // A failure may stop after any of the five blocks; only success demands all five. The
        // EEPROM contents are not checked.
        check(sent() >= 1 && sent() <= 5, "ReadEeprom sends one to five requests");
        check(result != ZResult::Success || sent() == 5, "a successful ReadEeprom reads 5 blocks");
    }

    void readPattern(ZConfig id) {
        const auto before = marked<ZStimulusConfiguration>();
        ZStimulusConfiguration pattern = before;
        const ZResult result = stimulator_.readStimulusPattern(&pattern, id);
        if (refusedUnconnected(result)) {
            return;
        }
        // An id outside 0 to 15 must be refused as InvalidConfiguration before any traffic. An id
        // inside may still send nothing, hence the "at most one" bound below.
        if (id < ZConfig::Config0 || id > ZConfig::Config15) {
            check(result == ZResult::InvalidConfiguration && sent() == 0,
                  "a pattern id outside 0 to 15 is refused before any traffic");
        }
        check(sent() <= 1, "readStimulusPattern sends at most one request");
        check(result == ZResult::Success || same(pattern, before),
              "a failed readStimulusPattern leaves the record alone");
    }

    void testModules() {
        const auto before = marked<ZTestModules>();
        ZTestModules tested = before;
        const ZResult result = stimulator_.testModules(&tested);
        // Short-circuit evaluation keeps refusedLocked from running when the unconnected refusal
        // already applied.
        if (refusedUnconnected(result) || refusedLocked(result)) {
            return;
        }
        check(sent() >= 1 && sent() <= 17, "the self-test sends 1 to 17 requests");
        // An untouched record is allowed only for a failure. Once the record changes, its verdicts
        // are checked whatever the result.
        if (same(tested, before)) {
            check(result != ZResult::Success, "a successful self-test writes its results");
            return;
        }
        // The count is capped at 16 so it cannot exceed the 16 entries checked. With a count of 4,
        // entries 4 to 15 must all be 0.
        const std::size_t modules = std::min<std::size_t>(stimulator_.getNumberModules(), 16);
        for (std::size_t module = 0; module < 16; ++module) {
            const std::int32_t verdict = tested.moduleResult[module];
            check(verdict == 0 || verdict == 2 || verdict == 3 || verdict == 4,
                  "a self-test verdict is 0, 2, 3 or 4");
            check(module < modules || verdict == 0, "modules beyond the count are not tested");
        }
    }

    void readSequenceStatus() {
        // Aggregate initialisation puts 0xA5 in the first member, status, which a failure must
        // leave in place.
        ZSequenceStatus status{0xA5};
        const ZResult result = stimulator_.readSequenceStatus(&status);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() == 1, "readSequenceStatus sends one request");
        if (result == ZResult::Success) {
            // On success any state above 5 fails the check.
            check(status.status <= 5, "the player state is 0 to 5");
        } else {
            check(status.status == 0xA5, "a failed readSequenceStatus leaves the record alone");
        }
    }

    void readOutputVoltage(ZOCVolt level) {
        ZMaxOutputVoltage voltage{0xA5A5};
        // The second argument is fixed at 0; only the level is fuzzed.
        const ZResult result = stimulator_.maxOutputVoltage(&voltage, 0, level);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() == 1, "a read of the output voltage sends one request");
        check(result == ZResult::Success || voltage.voltage == 0xA5A5,
              "a failed read of the output voltage leaves the record alone");
    }

    void measureOutputVoltage(std::uint8_t module, std::uint8_t electrode) {
        const auto before = marked<ZOutputMeasurement>();
        ZOutputMeasurement measured = before;
        const ZResult result = stimulator_.measureOutputVoltage(&measured, module, electrode);
        if (refusedUnconnected(result) || refusedLocked(result)) {
            return;
        }
        // Modules above 15 and electrodes above 96 must send nothing. The result is not judged
        // here.
        if (module > 15 || electrode > 96) {
            check(sent() == 0, "a measurement outside the modules or the map sends nothing");
            return;
        }
        check(sent() == 1, "a measurement sends one request");
        // This object's map is the identity.
        check(lastRequest().at(2) == module && lastRequest().at(3) == electrode,
              "the measurement names the module and the electrode's channel");
        check(result == ZResult::Success || same(measured, before),
              "a failed measurement leaves the record alone");
    }

    void configurePattern(ByteReader& args) {
        // The id and the waveform are cast through int8, so bytes 128 to 255 become negative
        // values.
        const auto id = static_cast<ZConfig>(static_cast<std::int8_t>(args.byte()));
        const auto waveform = static_cast<ZWFType>(static_cast<std::int8_t>(args.byte()));
        const std::uint8_t pulses = args.byte();
        const std::uint16_t amplitude1 = args.u16();
        const std::uint16_t amplitude2 = args.u16();
        const std::uint16_t width1 = args.u16();
        const std::uint16_t width2 = args.u16();
        const std::uint32_t frequency = args.u32();
        const std::uint16_t interphase = args.u16();
        // Any field may be out of range. The checks below require what goes out to be within the
        // hard limits, so the object must refuse or correct bad values before sending.
        const ZResult result = stimulator_.configureStimulusPattern(
            id, waveform, pulses, amplitude1, amplitude2, width1, width2, frequency, interphase);
        if (refusedUnconnected(result)) {
            return;
        }
        check(sent() <= 1, "configureStimulusPattern sends at most one request");
        // A success with nothing sent breaks this check.
        check(result != ZResult::Success || sent() == 1, "a configured pattern was sent");
        if (sent() == 0) {
            return;
        }
        // Whatever the device answered before, what goes out keeps the hard rules.
        const std::vector<std::uint8_t>& request = lastRequest();
        // Request byte 2 is payload byte 1. be16(request, k) covers payload bytes k and k+1: the
        // widths are payload bytes 6 to 9, the gap 10 to 11 and the interphase 12 to 13. For
        // example, a requested width of 40 may go out only as 44 or more.
        check(request.at(2) >= 1 && request.at(2) <= 15, "a sent pattern id is 1 to 15");
        check(request.at(3) >= 1, "a sent pattern has pulses");
        check(request.at(4) <= 1, "a sent waveform type is 0 or 1");
        check(be16(request, 6) >= 44 && be16(request, 8) >= 44, "sent widths are at least 44");
        check(be16(request, 10) >= 53, "a sent gap is at least 53");
        check(be16(request, 12) >= 53, "a sent interphase is at least 53");
    }

    // This is the shared script; its request log is what sent() counts.
    AnswerScript& script_;
    ZStimulator stimulator_;
    // These are per-call snapshots set by run() and connect(); sentBefore_ marks where the current
    // call's requests begin in the log.
    bool connected_ = false;
    bool locked_ = false;
    std::size_t sentBefore_ = 0;
};

// The static initialiser runs once per process, so the scripted layer is installed before the
// first scan and reused by every input. Each input only reloads its answers.
ScriptedHidAccess& scriptedAccess() {
    static const std::shared_ptr<ScriptedHidAccess> access = [] {
        auto made = std::make_shared<ScriptedHidAccess>();
        installHidAccess(made);
        return made;
    }();
    return *access;
}

}  // namespace
}  // namespace zstim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zstim::fuzz;
    ScriptedHidAccess& access = scriptedAccess();
    // Byte 0 is the length of the call script, and take() cuts that many bytes for it. What
    // remains after the cut becomes the device's answers.
    ByteReader input(std::span(data, size));
    ByteReader calls = input.take(input.byte());
    access.script().load(input);

    Driver driver(access);
    driver.start();
    // A call's arguments come from the same reader as the selectors, so each call consumes its own
    // argument bytes before the next selector is read.
    while (!calls.empty()) {
        const auto call = static_cast<Call>(calls.byte() % static_cast<unsigned>(Call::Count));
        driver.run(call, calls);
    }
    // Disconnecting at the end keeps one input's connection from reaching the next.
    driver.finish();
    return 0;
}
