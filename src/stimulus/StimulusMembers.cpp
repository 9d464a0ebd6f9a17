// Stimulus configuration members: patterns, output voltage, module tests,
// modules and the electrode channel map. Not available in this release yet.

#include "zstim/ZStimulator.h"

ZResult ZStimulator::configureStimulusPattern(ZConfig /*configId*/, ZWFType /*waveformType*/,
                                              std::uint8_t /*pulses*/, std::uint16_t /*amplitude1*/,
                                              std::uint16_t /*amplitude2*/,
                                              std::uint16_t /*width1*/, std::uint16_t /*width2*/,
                                              std::uint32_t /*frequency*/,
                                              std::uint16_t /*interphase*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::readStimulusPattern(ZStimulusConfiguration* /*output*/, ZConfig /*configId*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::DisableStimulusConfiguration(std::uint8_t /*configId*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::maxOutputVoltage(ZMaxOutputVoltage* /*output*/, std::uint8_t /*readWrite*/,
                                      ZOCVolt /*level*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::measureOutputVoltage(ZOutputMeasurement* /*output*/, std::uint8_t /*module*/,
                                          std::uint8_t /*electrode*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::testModules(ZTestModules* /*output*/) { return ZResult::NotImplemented; }

ZResult ZStimulator::enableModule(std::uint8_t /*module*/) { return ZResult::NotImplemented; }

ZResult ZStimulator::disableModule(std::uint8_t /*module*/) { return ZResult::NotImplemented; }

ZResult ZStimulator::updateElectrodeChannelMap(ZElectrodeChannelMap* /*map*/) {
    return ZResult::NotImplemented;
}
