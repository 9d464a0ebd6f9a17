/*
 * Turns the library's result codes into short readable phrases and prints the demo's output lines.
 * resultText maps each ZResult to a phrase. check prints a labelled line with that phrase and the
 * numeric code, and tells the caller whether the step succeeded. heading prints a section title,
 * and version formats a 16-bit value as major.minor. The functions keep no state between calls;
 * check relies on resultText for its text.
 */
#include "DemoText.h"

#include <cstdio>

namespace demo {

// Each case returns a string literal, so the pointer stays valid for the whole run and the caller
// must neither free nor modify it.
const char* resultText(ZResult result) {
    switch (result) {
        case ZResult::Success:
            return "success";
        case ZResult::NotImplemented:
            return "not available on this device";
        case ZResult::UnexpectedStatus:
            return "unexpected device status";
        case ZResult::OpenFailed:
            return "the device could not be opened";
        case ZResult::NullPointer:
            return "no record given";
        case ZResult::InvalidSelection:
            return "invalid selection";
        case ZResult::DeviceNotFound:
            return "device not found";
        case ZResult::ParamsTooSmall:
            return "connection parameters too small";
        case ZResult::NotConnected:
            return "not connected";
        case ZResult::AlreadyConnected:
            return "already connected";
        case ZResult::DeviceNotAttached:
            return "the device is not attached";
        case ZResult::WriteFailed:
            return "sending the command failed";
        case ZResult::ReadFailed:
            return "no answer from the device";
        case ZResult::InvalidCallbackIndex:
            return "invalid callback slot";
        case ZResult::CallbackSlotConflict:
            return "callback slot in use";
        case ZResult::FirmwareTooOld:
            return "firmware too old";
        case ZResult::NoDeviceSelected:
            return "no device selected";
        case ZResult::DeviceFailure:
            return "the device reported a failure";
        case ZResult::DeviceStatus2:
            return "not possible in the device's current state";
        case ZResult::InvalidTriggerType:
            return "invalid trigger type";
        case ZResult::InvalidElectrode:
            return "invalid electrode or channel";
        case ZResult::InvalidConfiguration:
            return "invalid pattern number";
        case ZResult::InvalidGroupCount:
            return "invalid group size";
        case ZResult::InvalidReadWrite:
            return "read/write selector must be 0 or 1";
        case ZResult::InvalidVoltage:
            return "voltage level outside the hardware's range";
        case ZResult::InvalidAmplitude:
            return "amplitude zero or beyond what the device can take";
        case ZResult::InvalidWaveformType:
            return "invalid waveform type";
        case ZResult::InvalidPulses:
            return "a pattern needs at least one pulse";
        case ZResult::InvalidWidth:
            return "phase width out of range";
        case ZResult::DeviceStatus13:
            return "device status 13";
        case ZResult::InvalidInterphase:
            return "interphase interval out of range";
        case ZResult::DeviceStatus15:
            return "device status 15";
        case ZResult::InvalidModule:
            return "invalid or absent module";
        case ZResult::TooFewEnabledModules:
            return "more stimuli at once than enabled modules";
        case ZResult::InvalidModuleNumber:
            return "module number outside 1 to 16";
        case ZResult::DuplicateElectrode:
            return "an electrode or channel named twice";
        case ZResult::DeviceStatus20:
            return "device status 20";
        case ZResult::ConfigurationNotDefined:
            return "pattern not defined";
        case ZResult::ChargeNotBalanced:
            return "the two phases do not carry the same charge";
        case ZResult::ChargeTooHigh:
            return "charge per phase above the soft limit";
        case ZResult::AmplitudeTooHigh:
            return "amplitude above the soft limit";
        case ZResult::DeviceStatus25:
            return "device status 25";
        case ZResult::VoltageAboveLimit:
            return "voltage level above the soft limit";
        case ZResult::ModuleAlreadyDisabled:
            return "module already disabled";
        case ZResult::ModuleAlreadyEnabled:
            return "module already enabled";
        case ZResult::InvalidFrequency:
            return "frequency out of the hardware's range, or no room for the pulse";
        case ZResult::FrequencyTooHigh:
            return "frequency above the soft limit";
        case ZResult::DeviceLocked:
            return "the device is locked";
        case ZResult::WrongResponse:
            return "the answer did not match the command";
    }
    // Reached by a value that matches no case, for example an int cast to ZResult that names no
    // enumerator, so the function always returns some text.
    return "unknown result";
}

// Pads the label to a 44-character left-aligned column so the results of successive calls line up,
// then prints the phrase and the raw code; a stop returning DeviceNotAttached ends in "(-12)".
// Only Success yields true, so a caller can stop at the first failed step.
bool check(const char* what, ZResult result) {
    std::printf("  %-44s %s (%d)\n", what, resultText(result), static_cast<int>(result));
    return result == ZResult::Success;
}

// The leading newline leaves a blank line before every section title.
void heading(const char* title) { std::printf("\n== %s ==\n", title); }

std::string version(std::uint16_t value) {
    char text[16];
    // The high byte is the major number and the low byte the minor, padded to two digits: 0x0103
    // gives "1.03" and 0x0A0F gives "10.15". The longest result, "255.255", fits easily in the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, "%u.%02u", value >> 8, value & 0xFFu);
    // The std::string is built from the buffer before the function returns, so the result does not
    // depend on the local array.
    return text;
}

}  // namespace demo
