#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "transport/ByteOrder.h"
#include "transport/DeviceTables.h"
#include "transport/ExchangeLock.h"
#include "transport/HidLibraryUse.h"
#include "transport/Interface.h"
#include "transport/ReportExchange.h"
#include "zstim/hid_access.h"

namespace zstim {

// A stimulator reached as a USB HID device through the process's HID access.
class USBInterface final : public Interface {
public:
    USBInterface(std::uint32_t vendorId, std::uint32_t productId);
    ~USBInterface() override;
    USBInterface(const USBInterface&) = delete;
    USBInterface& operator=(const USBInterface&) = delete;

    ZResult closeDevice() override;
    ZResult shutdownMonitor() override;
    ZResult selectDevice(std::uint32_t index) override;
    ZResult openDevice() override;
    ZResult setDeviceIdentity(const ConnectionParams* params) override;
    ZResult registerCallback(std::int32_t index, DeviceEventCallback callback,
                             void* userData) override;
    ZResult unregisterCallback(std::int32_t index) override;

    ZResult manualStimulus(std::uint8_t channel, ZConfig configId) override;
    ZResult measureOutputVoltage(ZOutputMeasurement* output, std::uint8_t module,
                                 std::uint8_t channel) override;
    ZResult beginningOfSequence() override;
    ZResult endOfSequence() override;
    ZResult autoStimulus(std::uint8_t channel, ZConfig configId) override;
    ZResult wait(std::uint16_t duration) override;
    ZResult beginningOfGroup() override;
    ZResult endOfGroup() override;
    ZResult play(std::uint16_t times) override;
    ZResult stop() override;
    ZResult pause() override;
    ZResult maxOutputVoltage(ZMaxOutputVoltage* output, std::uint8_t readWrite,
                             ZOCVolt level) override;
    ZResult readDeviceInfo(ZDeviceInfo* output) override;
    ZResult enableModule(std::uint8_t moduleIndex) override;
    ZResult disableModule(std::uint8_t moduleIndex) override;
    ZResult configureStimulusPattern(std::uint8_t configId, ZWFType waveformType,
                                     std::uint8_t pulses, std::uint8_t deviceAmplitude1,
                                     std::uint8_t deviceAmplitude2, std::uint16_t width1,
                                     std::uint16_t width2, std::uint16_t gap,
                                     std::uint16_t interphase) override;
    ZResult readStimulusPattern(ZStimulusConfiguration* output, ZConfig configId) override;
    ZResult readSequenceStatus(ZSequenceStatus* output) override;
    ZResult stimulusMaxValues(ZMaximumValues* output, std::uint8_t readWrite, std::uint8_t level,
                              std::uint8_t amplitude, std::uint32_t charge,
                              std::uint32_t period) override;
    ZResult groupStimulus(std::uint8_t beginFlag, std::uint8_t playFlag, std::uint16_t times,
                          std::uint8_t count, ZGroupStimulus* group) override;
    ZResult triggerStimulus(ZTriggerType triggerType) override;
    ZResult stopTriggerStimulus() override;
    ZResult WriteEEProm(std::uint8_t address, std::uint8_t value) override;
    ZResult ReadEeprom(ZReadEEpromOutput* output) override;
    ZResult EraseEeprom() override;
    ZResult DisableStimulusConfiguration(std::uint8_t configId) override;
    ZResult ReadHardwareValues(ZReadHardwareValuesOutput* output) override;

    ZResult releaseDevice() override;
    ZInterfaceType getInterface() override;
    void unbindDevice() override;

    // Sends one request and waits for its answer. Every device command goes
    // through here. The result is the mapped device status. Every byte of
    // response is written: the answer's 64 bytes when one came, zeros when none
    // did, so callers need not clear it first.
    ZResult exchangeReport(const Report& request, Report& response) {
        if (!attached()) {
            response.fill(0);
            return ZResult::DeviceNotAttached;
        }
        return exchangeAttached(request, response);
    }

    std::uint32_t vendorId() const { return vendorId_; }
    std::uint32_t productId() const { return productId_; }
    std::uint32_t deviceIndex() const { return deviceIndex_; }
    bool selected() const { return selected_; }
    bool deviceOpen() const;
    // Runs both callbacks with this event, slot 0 first (the hot-plug thread's job).
    void notifyCallbacks(DeviceEvent event);
    // How long this interface's exchanges wait for an answer; 0 does not wait,
    // negative waits without limit. Applications keep kResponseTimeoutMs: this is for the
    // library's own tests of devices that never answer.
    void setResponseTimeout(int milliseconds) { responseTimeoutMs_ = milliseconds; }

private:
    // An open device.
    struct OpenDevice {
        explicit OpenDevice(std::shared_ptr<HidAccess> access) : layer(std::move(access)) {}
        HidLibraryUse layer;  // the HID layer stays set up until the handle is closed
        std::unique_ptr<HidDevice> hid;
    };

    // The command exchange without the attachment check (ReadEeprom checks once).
    ZResult exchangeAttached(const Report& request, Report& response);
    bool attached() const {
        const std::uint32_t index = deviceIndex_;
        return index < kMaxDevices && deviceTables().deviceAttached[index] != 0;
    }

    // First member, so the HID layer is released after everything else here.
    HidLibraryUse hidLibrary_;
    std::atomic<std::uint32_t> vendorId_;
    std::atomic<std::uint32_t> productId_;
    // Held for each exchange and for every change of device_. Each open hidraw
    // handle receives every input report of its device, so an exchange still
    // waiting on an old handle could take the answer meant for one on a new
    // handle: a close or reopen waits for the running exchange instead, which
    // ends at once when the device is gone and within the response time-out
    // otherwise. Taken after callbackLock and the registry lock.
    mutable ExchangeLock exchangeLock_;
    std::unique_ptr<OpenDevice> device_;  // guarded by exchangeLock_
    // Set by an exchange that may have left an answer behind it (a failed write,
    // no answer in time, a failed read, a wrong echo): the next exchange first
    // waits a little for that answer and throws it away. Guarded by exchangeLock_.
    bool strayAnswerPossible_ = false;
    std::atomic<std::uint32_t> deviceIndex_{0};
    std::atomic<bool> selected_{false};
    std::atomic<int> responseTimeoutMs_{initialResponseTimeout()};
    std::array<DeviceEventCallback, 2> callbacks_{};  // written under callbackLock()
    std::array<void*, 2> callbackData_{};
};

}  // namespace zstim
