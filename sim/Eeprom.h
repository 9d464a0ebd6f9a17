#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Protocol.h"

namespace zstim::sim {

// The device's 256-byte configuration memory. Two bytes steer the firmware:
// byte 243 equal to 1 switches the soft safety checks off, and byte 244 other
// than 0 locks stimulation. An erased memory reads 0xFF everywhere and is
// therefore locked, the safe state.
class Eeprom {
public:
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kSafetyByte = 243;
    static constexpr std::size_t kLockByte = 244;
    using Bytes = std::array<std::uint8_t, kSize>;

    explicit Eeprom(const Bytes& contents) : bytes_(contents) {}

    const Bytes& bytes() const { return bytes_; }
    bool locked() const { return bytes_[kLockByte] != 0; }
    bool safetyDisabled() const { return bytes_[kSafetyByte] == 1; }

    void write(std::uint8_t address, std::uint8_t value) { bytes_[address] = value; }
    void erase() { bytes_.fill(0xFF); }

    // Block 1 carries bytes 0 to 31, blocks 2 to 5 carry 56 bytes each from byte
    // 32 on; a block's bytes go to response bytes 2 onwards.
    void copyBlock(unsigned block, Payload& response) const {
        const std::size_t first = block == 1 ? 0 : 32 + (block - 2) * 56;
        const std::size_t length = block == 1 ? 32 : 56;
        for (std::size_t i = 0; i < length; ++i) {
            response[2 + i] = bytes_[first + i];
        }
    }

private:
    Bytes bytes_;
};

}  // namespace zstim::sim
