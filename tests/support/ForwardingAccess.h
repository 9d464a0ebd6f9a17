#pragma once

// A HID access that hands everything to another one. Tests derive from it to
// change one thing: the handles it gives out (wrap), or what one call does.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zstim/hid_access.h"

namespace zstim::test {

class ForwardingAccess : public HidAccess {
public:
    explicit ForwardingAccess(std::shared_ptr<HidAccess> inner) : inner_(std::move(inner)) {}

    int init() override { return inner_->init(); }
    void exit() override { inner_->exit(); }
    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId,
                                          std::uint16_t productId) override {
        return inner_->enumerate(vendorId, productId);
    }
    std::unique_ptr<HidDevice> open(const std::string& path) override {
        auto device = inner_->open(path);
        return device ? wrap(std::move(device)) : nullptr;
    }
    std::unique_ptr<HidEventSource> watchDevices() override { return inner_->watchDevices(); }

protected:
    // The handle given out for one the inner access opened.
    virtual std::unique_ptr<HidDevice> wrap(std::unique_ptr<HidDevice> device) { return device; }

private:
    std::shared_ptr<HidAccess> inner_;
};

}  // namespace zstim::test
