// The frame sizes of the animations and the player, by resolution index: the one table that the
// animation objects, the frame-size lists and the player's surface read.
#pragma once

#include <array>
#include <cstddef>

struct AnimFrameSize {
    int width;
    int height;
    const char* text;  // as the frame-size lists show it
};

inline constexpr std::array<AnimFrameSize, 3> kAnimFrameSizes{
    {{320, 256, "320x256"}, {640, 512, "640x512"}, {800, 640, "800x640"}}};

inline bool IsFrameSizeIndex(int resolution) {
    return resolution >= 0 && static_cast<std::size_t>(resolution) < kAnimFrameSizes.size();
}
