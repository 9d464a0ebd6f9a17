#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zstim::fuzz {

// Reads a fuzz input front to back. Past its end every read yields 0, so a short
// input is still a whole script.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t remaining() const { return bytes_.size(); }

    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t value = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return value;
    }

    // The next byte without taking it; 0 past the end.
    std::uint8_t peek() const { return bytes_.empty() ? 0 : bytes_.front(); }

    // Multi-byte values are read most significant byte first, as the device sends them.
    std::uint16_t u16() {
        const auto high = static_cast<std::uint16_t>(byte() << 8);
        return static_cast<std::uint16_t>(high | byte());
    }

    std::uint32_t u32() {
        const std::uint32_t high = std::uint32_t{u16()} << 16;
        return high | u16();
    }

    // The next count bytes (fewer at the end) as a reader of their own.
    ByteReader take(std::size_t count) {
        const std::size_t taken = count < bytes_.size() ? count : bytes_.size();
        const ByteReader part(bytes_.first(taken));
        bytes_ = bytes_.subspan(taken);
        return part;
    }

    // The next count bytes (fewer at the end) as text.
    std::string text(std::size_t count) {
        const ByteReader part = take(count);
        return {part.bytes_.begin(), part.bytes_.end()};
    }

    // Everything left, as text.
    std::string rest() { return text(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace zstim::fuzz
