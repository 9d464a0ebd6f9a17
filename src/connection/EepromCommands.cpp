// EEPROM maintenance: read in five blocks, write one byte, erase.

#include <algorithm>
#include <array>

#include "connection/StimulatorState.h"
#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {
namespace {

// Where each of the five read blocks lands in the 256-byte EEPROM image.
struct EepromBlock {
    std::uint8_t subCommand;
    std::size_t firstByte;
    std::size_t length;
};

constexpr std::array<EepromBlock, 5> kEepromBlocks{{
    {subcommand::ReadEepromBlock1, 0, 32},
    {subcommand::ReadEepromBlock2, 32, 56},
    {subcommand::ReadEepromBlock3, 88, 56},
    {subcommand::ReadEepromBlock4, 144, 56},
    {subcommand::ReadEepromBlock5, 200, 56},
}};

// Block data starts after the echo and status bytes.
constexpr std::size_t kBlockDataOffset = 2;

}  // namespace

ZResult USBInterface::ReadEeprom(ZReadEEpromOutput* output) {
    // Attachment is tested once for the five exchanges.
    if (!attached()) {
        return ZResult::DeviceNotAttached;
    }
    std::uint8_t lastStatus = 0;
    for (const EepromBlock& block : kEepromBlocks) {
        Report response;
        const ZResult result = exchangeAttached(makeMaintenanceRequest(block.subCommand), response);
        // Transport failures and a wrong echo end the read at once, with the
        // blocks read so far kept. A refused block is left as it was.
        if (result == ZResult::DeviceNotAttached || result == ZResult::WriteFailed ||
            result == ZResult::ReadFailed || result == ZResult::WrongResponse) {
            return result;
        }
        lastStatus = response[1];
        if (lastStatus == 1) {
            std::copy_n(response.begin() + kBlockDataOffset, block.length,
                        output->eeprom + block.firstByte);
        }
    }
    // Only the fifth block's status decides the result.
    return mapDeviceStatus(lastStatus);
}

ZResult USBInterface::WriteEEProm(std::uint8_t address, std::uint8_t value) {
    Report request = makeMaintenanceRequest(subcommand::WriteEeprom);
    request[2] = address;
    request[3] = value;
    Report response;
    return exchangeReport(request, response);
}

ZResult USBInterface::EraseEeprom() {
    Report response;
    return exchangeReport(makeMaintenanceRequest(subcommand::EraseEeprom), response);
}

}  // namespace zstim

ZResult ZStimulator::ReadEeprom(ZReadEEpromOutput* output) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    *output = ZReadEEpromOutput{};
    return state->deviceInterface->ReadEeprom(output);
}

ZResult ZStimulator::WriteEEProm(std::uint8_t address, std::uint8_t value) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->WriteEEProm(address, value);
}

ZResult ZStimulator::EraseEeprom() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->EraseEeprom();
}

// The device offers no reset command.
ZResult ZStimulator::ResetStimulator() { return ZResult::NotImplemented; }
