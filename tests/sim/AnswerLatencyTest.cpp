// A device that takes time to answer: the answer becomes readable only after
// the set latency, and waiting for it holds up no other device or handle.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class AnswerLatency : public SimBench {
protected:
    static StimulatorSetup slowDevice(std::chrono::microseconds latency,
                                      const wchar_t* serial = L"00001") {
        StimulatorSetup setup;
        setup.serialString = serial;
        setup.answerLatency = latency;
        return setup;
    }

    static int readInto(HidDevice& handle, Bytes& answer, int timeoutMs) {
        answer.assign(64, 0);
        return handle.read(answer.data(), answer.size(), timeoutMs);
    }
};

// Every open handle gets the answer, and none gets it before its time.
TEST_F(AnswerLatency, TheAnswerComesOnlyAfterTheLatency) {
    auto first = plugAndOpen(slowDevice(200ms));
    auto second = open(device);
    ASSERT_NE(second, nullptr);

    const Bytes request = outputReport({0x12});
    const auto written = Clock::now();
    ASSERT_EQ(first->write(request.data(), request.size()), 65);
    Bytes answer;
    EXPECT_EQ(readInto(*first, answer, 0), 0) << "a poll finds nothing yet";

    for (HidDevice* handle : {first.get(), second.get()}) {
        ASSERT_EQ(readInto(*handle, answer, 5000), 64);
        EXPECT_GE(Clock::now() - written, 200ms);
        EXPECT_EQ(answer[0], 0x12);
        EXPECT_EQ(answer[1], 1);
    }
}

// A read that gives up first leaves the answer queued for the next one.
TEST_F(AnswerLatency, AReadThatGivesUpLeavesTheAnswerForTheNext) {
    auto handle = plugAndOpen(slowDevice(400ms));
    const Bytes request = outputReport({0x0D});
    ASSERT_EQ(handle->write(request.data(), request.size()), 65);
    Bytes answer;
    EXPECT_EQ(readInto(*handle, answer, 50), 0);
    ASSERT_EQ(readInto(*handle, answer, 5000), 64);
    EXPECT_EQ(answer[0], 0x0D);
}

// A read waiting for a slow device blocks neither another device nor another
// handle of the same device; unplugging ends the wait, and the answer never comes.
TEST_F(AnswerLatency, AWaitingReadHoldsUpNothingElse) {
    auto waiting = plugAndOpen(slowDevice(std::chrono::hours(1)));
    const auto slow = device;
    auto sibling = open(slow);
    auto fastHandle = plugAndOpen(slowDevice(0us, L"00002"));
    ASSERT_NE(sibling, nullptr);

    const Bytes request = outputReport({0x12});
    ASSERT_EQ(waiting->write(request.data(), request.size()), 65);
    auto pending = std::async(std::launch::async, [&waiting] {
        Bytes answer;
        return readInto(*waiting, answer, -1);
    });
    std::this_thread::sleep_for(50ms);  // the read is waiting by now

    EXPECT_EQ(statusOf(*fastHandle, {0x12}), 1);
    EXPECT_EQ(sibling->write(request.data(), request.size()), 65);
    EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);

    bus.unplug(slow);
    EXPECT_EQ(pending.get(), -1);
}

}  // namespace
}  // namespace zstim::sim::test
