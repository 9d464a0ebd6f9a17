// Virtual stimulators used from several threads at once: handles keep their
// request and answer pairs while other threads enumerate, read state and unplug.

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <vector>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

class Wire : public SimBench {};

TEST_F(Wire, HandlesWorkWhileOtherThreadsScanAndUnplug) {
    auto steady = plugAndOpen();
    auto steadyDevice = device;
    auto doomed = plugAndOpen();
    struct Talk {
        int answered = 0;  // exchanges that got a whole answer
        int intact = 0;    // of those, the ones that answered this very request
    };
    // Exchanges until the handle fails or the rounds are done.
    const auto talk = [](HidDevice& handle, int rounds) {
        Talk result;
        for (int i = 0; i < rounds; ++i) {
            const Bytes request = outputReport({0x12});
            Bytes answer(64, 0);
            if (handle.write(request.data(), request.size()) < 0 ||
                handle.read(answer.data(), answer.size(), 2000) != 64) {
                break;
            }
            ++result.answered;
            result.intact += answer[0] == 0x12 && answer[1] == 1 ? 1 : 0;
        }
        return result;
    };
    auto steadyTalk = std::async(std::launch::async, [&] { return talk(*steady, 200); });
    auto doomedTalk = std::async(std::launch::async, [&] { return talk(*doomed, INT_MAX); });
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(currentHidAccess()->enumerate(0x04D8, 0x003F).size(), 2u);
        steadyDevice->log();
        device->playerState();
    }
    bus.unplug(device);
    const Talk steadyResult = steadyTalk.get();
    EXPECT_EQ(steadyResult.answered, 200);
    EXPECT_EQ(steadyResult.intact, 200);
    const Talk doomedResult = doomedTalk.get();  // returns: the unplugging ended it
    EXPECT_EQ(doomedResult.intact, doomedResult.answered);
}

}  // namespace
}  // namespace zstim::sim::test
