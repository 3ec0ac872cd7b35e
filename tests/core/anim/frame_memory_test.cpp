#include "core/anim/frame_memory.h"

#include <gtest/gtest.h>

namespace {

// Frames that fit only by leaving nothing for the video library and its encoder are refused:
// they could be computed and then never saved.
TEST(FrameMemory, RoomIsLeftForSavingTheFrames) {
    const std::uint64_t frames = FrameBytes(40, 640, 512);
    const std::string refused = NotEnoughMemoryText(40, 640, 512);
    struct Case {
        std::optional<std::uint64_t> available;
        std::uint64_t freeable;
        std::string expected;
    };
    const Case cases[] = {
        {frames, 0, refused},
        {frames + kVideoSaveBytes - 1, 0, refused},
        {frames + kVideoSaveBytes, 0, ""},
        {kVideoSaveBytes, frames, ""},  // the animation it replaces goes first
        {std::nullopt, 0, ""},          // nothing known: nothing refused here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available ? std::to_string(*c.available) : "unknown");
        EXPECT_EQ(FrameMemoryProblem(40, 640, 512, c.available, c.freeable), c.expected);
    }
}

}  // namespace
