/*
 * Plays a fuzz input back as the answers of a single HID stimulator. ScriptedHidAccess lists one
 * device under a fixed path, and only for the stimulator's vendor and product ids, and every
 * device it opens shares the one AnswerScript. The script's writes record each request and its
 * reads consume the input one control byte and body at a time; load supplies the bytes, and until
 * then every read returns 0.
 */
#include "ScriptedStimulator.h"

#include <algorithm>
#include <utility>

#include "transport/StimulatorIdentity.h"

namespace zstim::fuzz {
namespace {

constexpr std::size_t kAnswerSize = 64;
// Control byte: bits 0-1 pick the kind (0 a full 64-byte answer, 1 sized, 2 none, 3 failure), bit
// 2 echoes the last command, bit 3 puts 1 in byte 1, bits 4-7 give the body length in 4-byte
// units, with 15 meaning 64.
constexpr std::uint8_t kKindMask = 0x03;
constexpr std::uint8_t kSizedAnswer = 1;
constexpr std::uint8_t kNoAnswer = 2;
constexpr std::uint8_t kFailure = 3;
constexpr std::uint8_t kEchoBit = 0x04;
constexpr std::uint8_t kStatusBit = 0x08;
constexpr char kPath[] = "scripted-stimulator";

class ScriptedDevice final : public HidDevice {
public:
    explicit ScriptedDevice(std::shared_ptr<AnswerScript> script) : script_(std::move(script)) {}

    int write(const std::uint8_t* data, std::size_t length) override {
        return script_->write(data, length);
    }
    // The answer, if any, is there at once: no input waits for a time-out.
    int read(std::uint8_t* data, std::size_t length, int /*timeoutMs*/) override {
        return script_->read(data, length);
    }

private:
    std::shared_ptr<AnswerScript> script_;
};

}  // namespace

void AnswerScript::load(ByteReader answers) {
    answers_ = answers;
    lastCommand_ = 0;
    requests_.clear();
}

int AnswerScript::write(const std::uint8_t* data, std::size_t length) {
    requests_.emplace_back(data, data + length);
    lastCommand_ = length > 1 ? data[1] : 0;  // after the report id
    // A failure byte with the echo bit set fails the write itself and is consumed; any other
    // control byte stays for the next read.
    const std::uint8_t control = answers_.peek();
    if (!answers_.empty() && (control & kKindMask) == kFailure && (control & kEchoBit) != 0) {
        (void)answers_.byte();
        return -1;
    }
    return static_cast<int>(length);
}

int AnswerScript::read(std::uint8_t* data, std::size_t length) {
    if (answers_.empty()) {
        return 0;
    }
    const std::uint8_t control = answers_.byte();
    const std::uint8_t kind = control & kKindMask;
    if (kind == kNoAnswer) {
        return 0;
    }
    if (kind == kFailure) {
        return -1;
    }
    std::size_t size = kAnswerSize;
    if (kind == kSizedAnswer) {
        // The size byte is taken mod 66, giving 0 to 65; 200 % 66 = 2, for example.
        size = answers_.byte() % (kAnswerSize + 2);
    }
    const unsigned n = control >> 4U;
    // n = 3 takes 12 body bytes; body bytes missing at the end of the input read as 0.
    ByteReader body = answers_.take(n == 15 ? kAnswerSize : 4 * std::size_t{n});

    // 65 bytes, so a sized answer of 65 can be filled; positions not echoed or set as status come
    // from the body.
    std::array<std::uint8_t, kAnswerSize + 1> answer{};
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (i == 0 && (control & kEchoBit) != 0) {
            answer[i] = lastCommand_;
        } else if (i == 1 && (control & kStatusBit) != 0) {
            answer[i] = 1;
        } else {
            answer[i] = body.byte();
        }
    }
    // Never copies more than the caller's buffer holds.
    size = std::min(size, length);
    std::copy_n(answer.begin(), size, data);
    return static_cast<int>(size);
}

ScriptedHidAccess::ScriptedHidAccess() : script_(std::make_shared<AnswerScript>()) {}

std::vector<HidDeviceEntry> ScriptedHidAccess::enumerate(std::uint16_t vendorId,
                                                         std::uint16_t productId) {
    // Any other vendor or product id finds no devices.
    if (vendorId != kStimulatorVendorId || productId != kStimulatorProductId) {
        return {};
    }
    HidDeviceEntry entry;
    entry.path = kPath;
    entry.vendorId = vendorId;
    entry.productId = productId;
    entry.hasSerialNumber = true;
    entry.serialNumber = L"1";
    return {entry};
}

std::unique_ptr<HidDevice> ScriptedHidAccess::open(const std::string& path) {
    if (path != kPath) {
        return nullptr;
    }
    return std::make_unique<ScriptedDevice>(script_);
}

}  // namespace zstim::fuzz
