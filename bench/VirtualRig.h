#pragma once

// A virtual bus with two identical stimulators: a ZStimulator connected to the
// first, and a raw handle, opened through the same HID seam, on the second.
// Every open handle of a device receives every answer, so the raw exchanges
// must not share a device with the library.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "zstim/ZStimulator.h"
#include "zstim/hid_access.h"
#include "zstim/sim.h"

namespace zstim::bench {

class VirtualRig {
public:
    static constexpr std::uint32_t kLibrarySerial = 1;
    static constexpr std::uint32_t kRawSerial = 2;

    // seamInFront, when given, is put in front of the bus before anything is
    // opened: it receives the bus's access and returns the one to install.
    explicit VirtualRig(const std::function<std::shared_ptr<HidAccess>(std::shared_ptr<HidAccess>)>&
                            seamInFront = {}) {
        libraryDevice_ = bus_.plug(setupWithSerial(L"00001"));
        rawDevice_ = bus_.plug(setupWithSerial(L"00002"));
        if (seamInFront) {
            installHidAccess(seamInFront(currentHidAccess()));
        }
        connected_ = connectTo(stimulator_, kLibrarySerial) == Success;
        raw_ = currentHidAccess()->open(rawDevice_->path());
    }

    // Empty when the rig is ready, else what went wrong.
    std::string problem() const {
        if (!connected_) {
            return "the library did not connect to its virtual stimulator";
        }
        if (!raw_) {
            return "the raw handle did not open";
        }
        return {};
    }

    bool libraryStop() { return stimulator_.stop() == Success; }

    // One report written, one read, through the seam.
    bool rawStop() {
        if (raw_->write(kRawStopRequest.data(), kRawStopRequest.size()) !=
            static_cast<int>(kRawStopRequest.size())) {
            return false;
        }
        std::array<std::uint8_t, kOutputReportSize> answer{};
        const int received = raw_->read(answer.data(), answer.size(), 5000);
        return received == static_cast<int>(kInputReportSize) && answer[0] == kStopCode &&
               answer[1] == 1;
    }

    // The devices log every report; long benchmarks keep the logs short.
    void clearLogs() {
        libraryDevice_->clearLog();
        rawDevice_->clearLog();
    }

    sim::VirtualBus& bus() { return bus_; }
    ZStimulator& stimulator() { return stimulator_; }
    const std::shared_ptr<sim::VirtualStimulator>& libraryDevice() const { return libraryDevice_; }

    static sim::StimulatorSetup setupWithSerial(const std::wstring& serial) {
        sim::StimulatorSetup setup;
        setup.serialString = serial;
        return setup;
    }

private:
    sim::VirtualBus bus_;
    std::shared_ptr<sim::VirtualStimulator> libraryDevice_;
    std::shared_ptr<sim::VirtualStimulator> rawDevice_;
    ZStimulator stimulator_;
    std::unique_ptr<HidDevice> raw_;
    bool connected_ = false;
};

}  // namespace zstim::bench
