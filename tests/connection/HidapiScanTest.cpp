// The real HID layer on a machine without a stimulator.

#include <gtest/gtest.h>

#include <vector>

#include "zstim/ZStimulator.h"

namespace {

TEST(HidapiScan, FindsNoStimulatorOnABusWithoutOne) {
    ZStimulator stimulator;
    std::vector<std::uint32_t> serials{1, 2, 3};
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_TRUE(serials.empty());
    EXPECT_EQ(stimulator.setDevice(0), ZResult::InvalidSelection);
}

}  // namespace
