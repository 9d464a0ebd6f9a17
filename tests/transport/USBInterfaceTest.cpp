// Binding, opening and the callback slots of the USB device interface.

#include <gtest/gtest.h>

#include <vector>

#include "support/VirtualBench.h"
#include "transport/DeviceTables.h"
#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

// The identity each interface in these tests is built with, unless setDeviceIdentity changes it.
constexpr std::uint32_t kVendor = 0x04D8;
constexpr std::uint32_t kProduct = 0x003F;

// Appends each event to the vector passed as user data, so userData must point to a
// std::vector<std::int32_t>.
void noteEvent(std::int32_t event, void* userData) {
    static_cast<std::vector<std::int32_t>*>(userData)->push_back(event);
}

// Each test gets a fresh virtual bus and one unselected interface. Members are destroyed in
// reverse order, so the interface goes before the bus it may hold a handle on.
class UsbInterface : public ::testing::Test {
protected:
    // Fills the shared device tables that selectDevice and openDevice consult. The serial list and
    // the result are not used here.
    void scan() {
        std::vector<std::uint32_t> serials;
        ZStimulator::scanForDevices(serials);
    }

    sim::VirtualBus bus;
    USBInterface device{kVendor, kProduct};
};

// Nothing is plugged in, so the scan records no device and index 0 cannot be chosen. Open then
// fails because no selection was made.
TEST_F(UsbInterface, SelectNeedsAScannedIndex) {
    scan();
    EXPECT_EQ(device.selectDevice(0), ZResult::InvalidSelection);
    EXPECT_EQ(device.openDevice(), ZResult::NoDeviceSelected);
}

TEST_F(UsbInterface, SelectMovesTheBindingAndKeepsTheDeviceOpen) {
    bus.plug(setupWithSerial(L"1"));
    bus.plug(setupWithSerial(L"2"));
    scan();
    auto& tables = deviceTables();
    ASSERT_EQ(device.selectDevice(0), ZResult::Success);
    ASSERT_EQ(device.openDevice(), ZResult::Success);
    EXPECT_EQ(tables.deviceAttached[0], 1);

    // Rebinding clears the old index's table entry and attached flag and takes the new slot. The
    // handle is not closed by this.
    ASSERT_EQ(device.selectDevice(1), ZResult::Success);
    EXPECT_EQ(tables.interfaceTable[0].load(), nullptr);
    EXPECT_EQ(tables.deviceAttached[0], 0);
    EXPECT_EQ(tables.interfaceTable[1].load(), &device);
    EXPECT_TRUE(device.deviceOpen());
}

TEST_F(UsbInterface, OpenFindsTheDeviceByItsSerialNumber) {
    auto first = bus.plug(setupWithSerial(L"10"));
    bus.plug(setupWithSerial(L"20"));
    scan();
    ASSERT_EQ(device.selectDevice(1), ZResult::Success);
    ASSERT_EQ(device.openDevice(), ZResult::Success);
    // Gone since the scan: not found. Nothing with the identity at all: not found.
    bus.unplug(bus.devices().at(1));
    // The device scanned at index 1 (serial 20) is gone, so the lookup fails and the old handle is
    // closed as well. After the first device is also unplugged, nothing with this identity is
    // left.
    EXPECT_EQ(device.openDevice(), ZResult::DeviceNotFound);
    EXPECT_FALSE(device.deviceOpen());
    bus.unplug(first);
    EXPECT_EQ(device.openDevice(), ZResult::DeviceNotFound);
}

TEST_F(UsbInterface, LeadingZerosMatchByValueButOpenOnlyTheIdenticalString) {
    // Both strings read as 7; the first in bus order is kept and only the
    // device with exactly that string is opened.
    auto padded = bus.plug(setupWithSerial(L"007"));
    auto plain = bus.plug(setupWithSerial(L"7"));
    scan();
    ASSERT_EQ(device.selectDevice(1), ZResult::Success);
    ASSERT_EQ(device.openDevice(), ZResult::Success);
    Report response{};
    EXPECT_EQ(device.exchangeReport(makeRequest(0x0A), response), ZResult::Success);
    // Index 1 was selected for "7", yet the request reaches the "007" device: both read as 7 when
    // the interface looks up the device.
    EXPECT_EQ(padded->requests().size(), 1u);
    EXPECT_TRUE(plain->requests().empty());
}

TEST_F(UsbInterface, AnEmptySerialStringNeverMatches) {
    // An empty string would read as 0, the value of the selected device.
    auto blank = bus.plug(setupWithSerial(L""));
    auto zero = bus.plug(setupWithSerial(L"0"));
    scan();
    ASSERT_EQ(device.selectDevice(0), ZResult::Success);
    ASSERT_EQ(device.openDevice(), ZResult::Success);
    Report response{};
    EXPECT_EQ(device.exchangeReport(makeRequest(0x0A), response), ZResult::Success);
    // Index 0 was selected and holds the value 0. The request goes to the "0" device, and the
    // blank one, which would also read as 0, is passed over.
    EXPECT_EQ(zero->requests().size(), 1u);
    EXPECT_TRUE(blank->requests().empty());
}

TEST_F(UsbInterface, CallbackSlots) {
    std::vector<std::int32_t> events;
    EXPECT_EQ(device.registerCallback(1, noteEvent, &events), ZResult::Success);
    // A slot takes one callback at a time. Registering into a full slot and unregistering an empty
    // one both give CallbackSlotConflict.
    EXPECT_EQ(device.registerCallback(1, noteEvent, &events), ZResult::CallbackSlotConflict);
    EXPECT_EQ(device.unregisterCallback(1), ZResult::Success);
    EXPECT_EQ(device.unregisterCallback(1), ZResult::CallbackSlotConflict);

    for (std::int32_t index : {-1, 2}) {
        EXPECT_EQ(device.registerCallback(index, noteEvent, &events),
                  ZResult::InvalidCallbackIndex);
        EXPECT_EQ(device.unregisterCallback(index), ZResult::InvalidCallbackIndex);
    }
    for (std::int32_t index : {-1, 0, 1, 2}) {
        // A null callback is reported before the index is checked: even -1 and 2 give NullPointer
        // here, not InvalidCallbackIndex.
        EXPECT_EQ(device.registerCallback(index, nullptr, &events), ZResult::NullPointer);
    }

    // Both slots run, slot 0 first, each with its own user data.
    std::vector<std::int32_t> other;
    ASSERT_EQ(device.registerCallback(1, noteEvent, &other), ZResult::Success);
    ASSERT_EQ(device.registerCallback(0, noteEvent, &events), ZResult::Success);
    // Slot 1 was filled first, but each slot still gets exactly one call with its own vector.
    device.notifyCallbacks(DeviceEvent::Removal);
    EXPECT_EQ(events, std::vector<std::int32_t>{DeviceEvent::Removal});
    EXPECT_EQ(other, std::vector<std::int32_t>{DeviceEvent::Removal});
}

TEST_F(UsbInterface, DeviceIdentityNeedsAWholeRecord) {
    EXPECT_EQ(device.setDeviceIdentity(nullptr), ZResult::NullPointer);
    const ConnectionParams tooSmall{15, 0, 1, 2};
    // A size field of 15 is rejected and leaves the identity as built. The record must state a
    // size of at least 16.
    EXPECT_EQ(device.setDeviceIdentity(&tooSmall), ZResult::ParamsTooSmall);
    EXPECT_EQ(device.vendorId(), kVendor);
    const ConnectionParams whole{16, 0, 1, 2};
    EXPECT_EQ(device.setDeviceIdentity(&whole), ZResult::Success);
    EXPECT_EQ(device.vendorId(), 1u);
    EXPECT_EQ(device.productId(), 2u);
}

TEST_F(UsbInterface, ReleaseClearsEveryTableEntryOfItsIndex) {
    bus.plug(setupWithSerial(L"1"));
    bus.plug(setupWithSerial(L"2"));
    scan();
    auto& tables = deviceTables();
    {
        USBInterface bound(kVendor, kProduct);
        ASSERT_EQ(bound.selectDevice(1), ZResult::Success);
        ASSERT_EQ(bound.openDevice(), ZResult::Success);
        // Releasing clears all four tables at index 1 and drops both the selection and the handle.
        EXPECT_EQ(bound.releaseDevice(), ZResult::Success);
        EXPECT_FALSE(bound.deviceOpen());
        EXPECT_FALSE(bound.selected());
        EXPECT_EQ(tables.interfaceTable[1].load(), nullptr);
        EXPECT_EQ(tables.deviceAttached[1], 0);
        EXPECT_EQ(tables.connectedSerials[1], 0u);
        EXPECT_EQ(tables.deviceSerials[1], 0);
        // The fixture's interface takes index 0, so the check after the next block can show that
        // destroying another interface leaves that entry alone.
        ASSERT_EQ(device.selectDevice(0), ZResult::Success);
    }
    // Destroying a bound interface leaves no entry naming it.
    {
        USBInterface doomed(kVendor, kProduct);
        // This interface is selected but never opened; its destruction alone must clear the entry
        // at index 1.
        ASSERT_EQ(doomed.selectDevice(1), ZResult::Success);
    }
    EXPECT_EQ(tables.interfaceTable[1].load(), nullptr);
    EXPECT_EQ(tables.interfaceTable[0].load(), &device);
}

}  // namespace
}  // namespace zstim::test
