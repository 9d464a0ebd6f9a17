// Finding the stimulators on the bus and binding an object to one of them.

#include <mutex>

#include "connection/Registry.h"
#include "connection/StimulatorState.h"
#include "transport/CallbackLock.h"
#include "transport/DeviceTables.h"
#include "transport/SerialNumber.h"
#include "transport/StimulatorIdentity.h"
#include "zstim/ZStimulator.h"
#include "zstim/hid_access.h"

ZResult ZStimulator::scanForDevices(std::vector<std::uint32_t>& serialNumbers) {
    auto& registry = zstim::registry();
    auto& tables = zstim::deviceTables();
    // The tables change under callbackLock, so the hot-plug thread never acts on a
    // half-made scan.
    const std::lock_guard callbacks(zstim::callbackLock());
    const std::lock_guard guard(registry.lock);

    // Every connection in the process closes and every interface is unbound: the
    // device indexes are about to mean something new.
    for (ZStimulator* stimulator : registry.stimulatorTable) {
        if (stimulator != nullptr) {
            stimulator->disconnect();
        }
    }
    for (auto& entry : tables.interfaceTable) {
        if (zstim::Interface* bound = entry.load(); bound != nullptr) {
            bound->releaseDevice();
        }
    }

    // Indexes the new scan does not reach must not keep the old devices' serials.
    serialNumbers.clear();
    tables.deviceCount = 0;
    for (std::size_t index = 0; index < zstim::kMaxDevices; ++index) {
        tables.deviceSerials[index] = 0;
        tables.connectedSerials[index] = 0;
    }
    const auto entries = zstim::currentHidAccess()->enumerate(zstim::kStimulatorVendorId,
                                                              zstim::kStimulatorProductId);
    for (const zstim::HidDeviceEntry& entry : entries) {
        // A device without a serial-number string (or with an empty one) cannot be
        // told apart from its siblings, so it could never be opened again by its
        // index: skip it.
        if (entry.vendorId == zstim::kStimulatorVendorId &&
            entry.productId == zstim::kStimulatorProductId && zstim::hasSerialNumberString(entry)) {
            const std::int32_t serial = zstim::serialStringToNumber(entry.serialNumber);
            const std::uint32_t index = tables.deviceCount;
            serialNumbers.push_back(static_cast<std::uint32_t>(serial));
            tables.deviceSerials[index] = serial;
            tables.connectedSerials[index] = static_cast<std::uint32_t>(serial);
            tables.deviceCount = index + 1;
        }
        if (tables.deviceCount == zstim::kMaxDevices) {
            break;
        }
    }
    return ZResult::Success;
}

ZResult ZStimulator::setDevice(std::uint32_t index) {
    if (index >= zstim::kMaxDevices) {
        return ZResult::InvalidSelection;
    }
    auto& registry = zstim::registry();
    // deviceIndex is read by the presence callback, which runs under callbackLock.
    const std::lock_guard callbacks(zstim::callbackLock());
    const std::lock_guard guard(registry.lock);
    if (state->deviceSelected == 1 && registry.stimulatorTable[state->deviceIndex] == this) {
        registry.stimulatorTable[state->deviceIndex] = nullptr;
    }
    // One object per device: an object that held this index before gives it up,
    // with its connection, so that no two objects drive one device and a scan,
    // which walks the table, still reaches every connection.
    if (ZStimulator* previous = registry.stimulatorTable[index];
        previous != nullptr && previous != this) {
        previous->disconnect();
        previous->state->deviceInterface->unbindDevice();
    }
    state->deviceIndex = index;
    state->deviceSelected = 1;
    registry.stimulatorTable[index] = this;
    return state->deviceInterface->selectDevice(index);
}
