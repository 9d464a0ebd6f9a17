// The request bytes of every stimulation-control command, as the device
// receives them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/ControlBench.h"

namespace zstim::test {
namespace {

class ControlWire : public ControlBench {};

TEST_F(ControlWire, EachCommandSendsExactlyItsBytes) {
    // With the reversed map, each electrode e goes out as channel 97 - e: for example, 5 as 92, 9
    // as 88 and 96 as 1.
    auto device = connectMapped();

    ZGroupStimulus sixteen{};
    // The header is command 20, the flags 1 and 0, times 0xFFFF high byte first, and count 16; the
    // 16 channel/pattern pairs then fill bytes 6 to 37.
    std::vector<std::uint8_t> sixteenBytes{20, 1, 0, 0xFF, 0xFF, 16};
    for (std::uint8_t i = 0; i < 16; ++i) {
        // Electrodes 81 to 96 map to channels 16 down to 1, paired with patterns 15 down to 0.
        sixteen.electrode[i] = static_cast<std::uint8_t>(81 + i);
        sixteen.pattern[i] = static_cast<std::uint8_t>(15 - i);
        sixteenBytes.push_back(reversedChannel(81 + i));
        sixteenBytes.push_back(static_cast<std::uint8_t>(15 - i));
    }

    // Two-byte values go out high byte first: wait(1000) sends 3, 232 and play(258) sends 1, 2.
    const struct {
        std::string name;
        std::function<ZResult()> call;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"manual", [&] { return stimulator.manualStimulus(5, ZConfig::Config3); }, {1, 92, 3}},
        {"manual 96", [&] { return stimulator.manualStimulus(96, ZConfig::Config15); }, {1, 1, 15}},
        {"group, flags normalised, times big-endian",
         [&] {
             ZGroupStimulus group = makeGroup({5, 7, 96}, {0, 1, 15});
             // The first flag, 2, goes out as 0 and the second as 1. Times 258 go out as 1, 2, and
             // the pairs are 92/0, 90/1 and 1/15.
             return stimulator.groupStimulus(2, 1, 258, 3, &group);
         },
         {20, 0, 1, 1, 2, 3, 92, 0, 90, 1, 1, 15}},
        {"group of 16 ends at byte 37",
         [&] { return stimulator.groupStimulus(1, 0, 0xFFFF, 16, &sixteen); }, sixteenBytes},
        {"begin sequence", [&] { return stimulator.beginningOfSequence(); }, {3}},
        {"auto", [&] { return stimulator.autoStimulus(9, ZConfig::Config2); }, {4, 88, 2}},
        {"wait", [&] { return stimulator.wait(1000); }, {5, 3, 232}},
        {"begin group", [&] { return stimulator.beginningOfGroup(); }, {6}},
        {"end group", [&] { return stimulator.endOfGroup(); }, {7}},
        {"end sequence", [&] { return stimulator.endOfSequence(); }, {8}},
        {"play", [&] { return stimulator.play(258); }, {9, 1, 2}},
        {"play 0", [&] { return stimulator.play(0); }, {9, 0, 0}},
        {"pause", [&] { return stimulator.pause(); }, {11}},
        {"stop", [&] { return stimulator.stop(); }, {10}},
        {"sequence status",
         [&] {
             ZSequenceStatus status{};
             return stimulator.readSequenceStatus(&status);
         },
         {18}},
        {"trigger 1", [&] { return stimulator.triggerStimulus(ZTriggerType::Mode1); }, {21, 1}},
        {"trigger 2", [&] { return stimulator.triggerStimulus(ZTriggerType::Mode2); }, {21, 2}},
        {"trigger 3", [&] { return stimulator.triggerStimulus(ZTriggerType::Mode3); }, {21, 3}},
        {"stop trigger", [&] { return stimulator.stopTriggerStimulus(); }, {22}},
    };
    for (const auto& c : cases) {
        device->clearLog();
        // The result is not checked, because only the bytes that reached the device matter here.
        c.call();
        const auto requests = device->requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        // Byte 0 of a logged buffer is the report id. The 64 bytes after it must equal the listed
        // prefix followed by zeros, so any stray trailing byte fails the test.
        EXPECT_EQ(requests[0].at(0), 0) << c.name << ": report id";
        EXPECT_EQ(payloadOf(requests[0]), payload(c.bytes)) << c.name;
    }
}

}  // namespace
}  // namespace zstim::test
