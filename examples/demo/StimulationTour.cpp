/*
 * Drives the connected stimulator through pattern setup, the electrode map, immediate and group
 * stimuli, a played sequence, the trigger, the output stage and the module self-test, printing
 * each call's outcome through check. The functions keep no state of their own but lean on what
 * earlier calls left in the device: the refusals in showPatterns are judged against the soft
 * limits that changeSoftLimits set, stimulate uses patterns 1 and 2 and the reversed map from the
 * two calls before it, and playSequence reuses patterns 1 and 2. Several functions also read the
 * virtual device directly (wire requests, stimulus count, player progress, trigger mode) to show
 * what reached it.
 */
#include "StimulationTour.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "DemoText.h"

namespace demo {
namespace {

// Prints every field of one pattern on a line, each phase as amplitude x width.
void printPattern(const char* name, const ZStimulusConfiguration& p) {
    std::printf(
        "  %s: waveform %u, %u pulses, %u uA x %u us, interphase %u us, %u uA x %u us, "
        "%u Hz\n",
        name, p.waveformType, p.pulses, p.amplitude1, p.width1, p.interphase, p.amplitude2,
        p.width2, p.frequency);
}

// Player states 0 to 5 have names; any value from 6 up prints "unknown". playSequence treats 2 as
// ready to play and 3 as playing.
const char* playerStateText(std::uint8_t state) {
    static const char* const names[] = {"empty",   "programming", "ready to play",
                                        "playing", "paused",      "stopped"};
    return state < 6 ? names[state] : "unknown";
}

// Programs pattern 1 for the immediate stimuli and pattern 2 for the sequence.
void configureDemoPatterns(ZStimulator& stimulator) {
    // The two calls and their labels fix the argument order as pattern, waveform, pulses,
    // amplitude1, amplitude2, width1, width2, frequency, then one further value. Pattern 2 runs 5
    // pulses at 50 Hz, 5 / 50 = 100 ms, which is the length playSequence quotes.
    check("pattern 1: 10 pulses of 100 uA x 100 us at 1500 Hz",
          stimulator.configureStimulusPattern(ZConfig::Config1, ZWFType::Waveform0, 10, 100, 100,
                                              100, 100, 1500, 53));
    check("pattern 2: 5 pulses of 50 uA x 200 us / 100 uA x 100 us at 50 Hz",
          stimulator.configureStimulusPattern(ZConfig::Config2, ZWFType::Waveform1, 5, 50, 100, 200,
                                              100, 50, 100));
}

}  // namespace

void showPatterns(ZStimulator& stimulator) {
    heading("Stimulus patterns (soft limits: 100 uA, 500000 pC, 2000 Hz)");
    configureDemoPatterns(stimulator);
    ZStimulusConfiguration pattern{};
    // Reading back shows what the device stored rather than what was asked: 1500 Hz is a period of
    // about 666.7 us, kept as 667 us, and 1000000 / 667 is about 1499.3, so the printed frequency
    // is below the request.
    if (check("read pattern 1 back", stimulator.readStimulusPattern(&pattern, ZConfig::Config1))) {
        printPattern("pattern 1", pattern);
        std::printf(
            "  1500 Hz was asked for; the device times whole microseconds (667 us), so it\n"
            "  really stimulates at %u Hz\n",
            pattern.frequency);
    }
    if (check("read pattern 2 back", stimulator.readStimulusPattern(&pattern, ZConfig::Config2))) {
        printPattern("pattern 2", pattern);
    }

    heading("Unsafe patterns are refused before anything is sent");
    // Every refusal uses pattern 3, waveform 0 and one pulse, and only amplitudes, widths and
    // frequency vary, so each call breaks a single rule.
    const auto refuse = [&](const char* what, std::uint16_t amplitude1, std::uint16_t amplitude2,
                            std::uint16_t width1, std::uint16_t width2, std::uint32_t frequency) {
        check(what, stimulator.configureStimulusPattern(ZConfig::Config3, ZWFType::Waveform0, 1,
                                                        amplitude1, amplitude2, width1, width2,
                                                        frequency, 100));
    };
    // Worked numbers: 150 exceeds the 100 uA limit; 100 uA x 100 us is 10000 pC against 5000 pC
    // for the second phase; 100 x 6000 = 600000 pC exceeds 500000 pC; 2500 exceeds 2000 Hz; at
    // 1900 Hz the period is about 526 us, and two 200 us phases already take 400 us of it.
    refuse("150 uA, above the soft limit of 100 uA", 150, 150, 100, 100, 100);
    refuse("100 uA x 100 us against 50 uA x 100 us", 100, 50, 100, 100, 100);
    refuse("100 uA x 6000 us = 600000 pC per phase", 100, 100, 6000, 6000, 20);
    refuse("2500 Hz, above the soft limit of 2000 Hz", 100, 100, 100, 100, 2500);
    refuse("a phase of 40 us", 100, 100, 40, 40, 100);
    refuse("no time left between pulses at 1900 Hz", 100, 100, 200, 200, 1900);
}

void mapElectrodes(ZStimulator& stimulator) {
    heading("Electrode map");
    // Electrodes 1 to 32 reach channels 32 down to 1; the others keep their own.
    ZElectrodeChannelMap map{};
    // Index k of bank1 is electrode k + 1 and gets channel 32 - k, so electrode 1 goes to 32 and
    // electrode 32 to 1; bank2 and bank3 send electrodes 33..64 and 65..96 to the same numbers.
    for (unsigned k = 0; k < 32; ++k) {
        map.bank1[k] = static_cast<std::uint8_t>(32 - k);
        map.bank2[k] = static_cast<std::uint8_t>(k + 33);
        map.bank3[k] = static_cast<std::uint8_t>(k + 65);
    }
    // The copy sets bank1[1] to bank1[0], so channel 32 appears twice; the valid map is sent after
    // it and is the last one the device receives.
    ZElectrodeChannelMap twice = map;
    twice.bank1[1] = twice.bank1[0];
    check("a map naming channel 32 twice", stimulator.updateElectrodeChannelMap(&twice));
    if (check("electrodes 1..32 to channels 32..1", stimulator.updateElectrodeChannelMap(&map))) {
        std::printf(
            "  electrode 1 -> channel 32, electrode 2 -> channel 31, electrode 40 -> "
            "channel 40\n");
    }
}

void stimulate(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device) {
    heading("Stimulation");
    // Only after a successful call is the last recorded request printed, bytes 1 to 3 as command,
    // channel and pattern, so the channel byte shows where the map sent electrode 1.
    if (check("electrode 1 with pattern 1", stimulator.manualStimulus(1, ZConfig::Config1))) {
        const auto requests = device.requests();
        std::printf("  on the wire: command %u, channel %u, pattern %u\n", requests.back()[1],
                    requests.back()[2], requests.back()[3]);
    }
    // Electrode 99 lies past the three banks of 32 (96 electrodes), and pattern 9 is never
    // configured in this tour.
    check("electrode 99 (beyond the map)", stimulator.manualStimulus(99, ZConfig::Config1));
    check("electrode 2 with pattern 9 (not configured here)",
          stimulator.manualStimulus(2, ZConfig::Config9));

    // Comparing this call and the 16-electrode one with their labels, the fourth argument is the
    // number of entries used; each electrode is paired with the pattern at the same index.
    ZGroupStimulus group{};
    const std::uint8_t electrodes[] = {1, 2, 40};
    const std::uint8_t patterns[] = {1, 2, 1};
    for (unsigned i = 0; i < 3; ++i) {
        group.electrode[i] = electrodes[i];
        group.pattern[i] = patterns[i];
    }
    if (check("electrodes 1, 2 and 40 at once, twice",
              stimulator.groupStimulus(1, 1, 2, 3, &group))) {
        // Per the label the library rewrites the record's electrode entries as channels; through
        // the map above, electrodes 1, 2 and 40 become 32, 31 and 40.
        std::printf("  the group record now names channels %u, %u and %u\n", group.electrode[0],
                    group.electrode[1], group.electrode[2]);
    }
    ZGroupStimulus tooMany{};
    // Sixteen entries, electrodes 41 to 56 all on pattern 1, one more than the 15 enabled modules
    // the label names.
    for (unsigned i = 0; i < 16; ++i) {
        tooMany.electrode[i] = static_cast<std::uint8_t>(i + 41);
        tooMany.pattern[i] = 1;
    }
    check("16 electrodes at once (15 modules enabled)",
          stimulator.groupStimulus(1, 1, 1, 16, &tooMany));
    std::printf("  stimuli delivered so far: %u\n", device.stimulationCount());
}

void playSequence(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device) {
    heading("A sequence: electrode 1, a wait, then electrodes 2 and 3 together");
    // The && chain stops at the first step that fails, and play(3) runs only if every step of the
    // program succeeded.
    const bool programmed =
        check("begin the sequence", stimulator.beginningOfSequence()) &&
        check("electrode 1 with pattern 2 (100 ms)",
              stimulator.autoStimulus(1, ZConfig::Config2)) &&
        check("wait 150 ms", stimulator.wait(150)) &&
        check("begin a group", stimulator.beginningOfGroup()) &&
        check("electrode 2 with pattern 2", stimulator.autoStimulus(2, ZConfig::Config2)) &&
        check("electrode 3 with pattern 1", stimulator.autoStimulus(3, ZConfig::Config1)) &&
        check("end the group", stimulator.endOfGroup()) &&
        check("end the sequence", stimulator.endOfSequence());
    if (!programmed || !check("play it 3 times", stimulator.play(3))) {
        return;
    }

    // Follow the player on the real clock, pausing it once on the way.
    using Clock = std::chrono::steady_clock;
    // Polls the player every 10 ms for at most 10 s of real time and prints a line only when the
    // state, the repetition or the step changes.
    const Clock::time_point start = Clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    ZSequenceStatus status{};
    // -1 equals no uint8 status, so the first pass always prints.
    int lastState = -1;
    zstim::sim::PlayerProgress lastProgress{};
    bool paused = false;
    while (elapsedMs() < 10000) {
        if (stimulator.readSequenceStatus(&status) != ZResult::Success) {
            break;
        }
        const zstim::sim::PlayerProgress progress = device.playerProgress();
        if (status.status != lastState || progress.repetition != lastProgress.repetition ||
            progress.step != lastProgress.step) {
            lastState = status.status;
            lastProgress = progress;
            std::printf("  %5lld ms  %s", static_cast<long long>(elapsedMs()),
                        playerStateText(status.status));
            // Repetition and step are zero-based in the progress record and printed one-based.
            if (status.status == 3) {
                std::printf("  repetition %u, step %zu", progress.repetition + 1,
                            progress.step + 1);
            }
            std::printf("\n");
        }
        // Reaching state 2 after playing has begun means all three repetitions are done, so the
        // loop ends here.
        if (status.status == 2) {
            std::printf("  played out: %llu stimuli in all\n",
                        static_cast<unsigned long long>(progress.stimuli));
            break;  // ready to play again
        }
        // Once, at 400 ms or later, the player is paused for 300 ms, its state printed, then
        // play(1) is issued to resume it.
        if (!paused && elapsedMs() >= 400) {
            paused = true;
            check("pause", stimulator.pause());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stimulator.readSequenceStatus(&status);
            std::printf("  %5lld ms  %s\n", static_cast<long long>(elapsedMs()),
                        playerStateText(status.status));
            check("play again: resumes where it paused", stimulator.play(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the loop the player is started once more and stopped, so the final read shows the
    // state stop leaves.
    check("play once more", stimulator.play(1));
    check("stop", stimulator.stop());
    if (check("read the player", stimulator.readSequenceStatus(&status))) {
        std::printf("  the player is %s\n", playerStateText(status.status));
    }
}

void armTrigger(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device) {
    heading("Hardware trigger");
    // Type 4 is an integer cast outside the named modes; the following Mode2 call arms the
    // trigger, and the device's own trigger mode is printed after arming and after disarming.
    check("trigger type 4", stimulator.triggerStimulus(static_cast<ZTriggerType>(4)));
    if (check("arm on trigger type 2", stimulator.triggerStimulus(ZTriggerType::Mode2))) {
        std::printf("  the device waits for its trigger in mode %u\n", device.triggerMode());
    }
    if (check("disarm", stimulator.stopTriggerStimulus())) {
        std::printf("  trigger mode now %u (off)\n", device.triggerMode());
    }
}

void showOutputStage(ZStimulator& stimulator) {
    heading("Output stage");
    ZMaxOutputVoltage voltage{};
    // As with stimulusMaxValues, 0 reads and 1 sets; level 13 is above the soft limit of 12 set
    // earlier, level 10 within it.
    if (check("read the compliance voltage",
              stimulator.maxOutputVoltage(&voltage, 0, ZOCVolt::Level0))) {
        std::printf("  the device reports %u (its own units)\n", voltage.voltage);
    }
    check("level 13 (soft limit 12)", stimulator.maxOutputVoltage(&voltage, 1, ZOCVolt::Level13));
    if (check("level 10", stimulator.maxOutputVoltage(&voltage, 1, ZOCVolt::Level10))) {
        std::printf("  the device now reports %u\n", voltage.voltage);
    }
    ZOutputMeasurement measured{};
    if (check("measure module 1 on electrode 1",
              stimulator.measureOutputVoltage(&measured, 0, 1))) {
        // Only the first five samples of the measurement are printed.
        std::printf("  samples %d %d %d %d %d\n", measured.measurement[0], measured.measurement[1],
                    measured.measurement[2], measured.measurement[3], measured.measurement[4]);
    }
}

void testModules(ZStimulator& stimulator) {
    heading("Module self-test");
    ZTestModules results{};
    if (!check("test every enabled module", stimulator.testModules(&results))) {
        return;
    }
    std::printf("  module  phase 1  phase 2  result\n");
    const unsigned modules = stimulator.getNumberModules();
    for (unsigned i = 0; i < modules && i < 16; ++i) {
        // Code 3 is passed, 4 failed, 2 disabled, anything else not tested; only tested modules
        // have measurements, and samples 1 and 3 are shown as phases 1 and 2.
        const std::int32_t result = results.moduleResult[i];
        const char* text = result == 3   ? "passed"
                           : result == 4 ? "FAILED"
                           : result == 2 ? "disabled"
                                         : "not tested";
        if (result == 3 || result == 4) {
            std::printf("  %6u  %7d  %7d  %s\n", i + 1, results.moduleMeasurement[i].measurement[1],
                        results.moduleMeasurement[i].measurement[3], text);
        } else {
            std::printf("  %6u  %7s  %7s  %s\n", i + 1, "-", "-", text);
        }
    }
}

}  // namespace demo
