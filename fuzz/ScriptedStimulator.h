#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "zstim/hid_access.h"

namespace zstim::fuzz {

// The answers of one stimulator, taken from a fuzz input. Every exchange starts
// with one control byte:
//   bits 0-1  0: a 64-byte answer
//             1: an answer of (next byte % 66) bytes: 0 is none, 65 one too long
//             2: no answer (the read returns 0)
//             3: the read fails (-1); with bit 2 set the write fails instead
//   bit 2     byte 0 echoes the request's command code
//   bit 3     byte 1 is 1, the success status
//   bits 4-7  n: 4n answer bytes follow (n = 15: 64), for the places bits 2 and 3
//             do not fill; the others are 0
// Once the answers run out, every read finds no answer.
class AnswerScript {
public:
    void load(ByteReader answers);

    // The HID device's two calls.
    int write(const std::uint8_t* data, std::size_t length);
    int read(std::uint8_t* data, std::size_t length);

    // The output reports written since load(), report id first, also those
    // whose write failed.
    const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }

private:
    ByteReader answers_;
    std::uint8_t lastCommand_ = 0;
    std::vector<std::vector<std::uint8_t>> requests_;
};

// A HID layer with one stimulator on it, serial-number string "1", whose answers
// come from an AnswerScript. It watches no bus, so no hot-plug thread runs.
class ScriptedHidAccess final : public HidAccess {
public:
    ScriptedHidAccess();

    int init() override { return 0; }
    void exit() override {}
    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    AnswerScript& script() { return *script_; }

private:
    std::shared_ptr<AnswerScript> script_;
};

}  // namespace zstim::fuzz
