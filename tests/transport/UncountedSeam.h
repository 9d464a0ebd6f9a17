#pragma once

// A HID access that stands in front of another one and leaves the allocations
// of its handles' reads and writes uncounted (transport/AllocationCount.h), so that
// a count covers the library alone. It counts the reports written through it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ForwardingAccess.h"
#include "transport/AllocationCount.h"
#include "zstim/hid_access.h"

namespace zstim::test {

class UncountedDevice final : public HidDevice {
public:
    UncountedDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<int> writes)
        : inner_(std::move(inner)), writes_(std::move(writes)) {}

    int write(const std::uint8_t* data, std::size_t length) override {
        const UncountedAllocations uncounted;
        ++*writes_;
        return inner_->write(data, length);
    }
    int read(std::uint8_t* data, std::size_t length, int timeoutMs) override {
        const UncountedAllocations uncounted;
        return inner_->read(data, length, timeoutMs);
    }

private:
    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<int> writes_;
};

class UncountedAccess final : public ForwardingAccess {
public:
    explicit UncountedAccess(std::shared_ptr<HidAccess> inner)
        : ForwardingAccess(std::move(inner)) {}

    // Reports written through the handles of this access so far.
    int writes() const { return *writes_; }

protected:
    std::unique_ptr<HidDevice> wrap(std::unique_ptr<HidDevice> device) override {
        return std::make_unique<UncountedDevice>(std::move(device), writes_);
    }

private:
    std::shared_ptr<int> writes_ = std::make_shared<int>(0);
};

}  // namespace zstim::test
