// A frame rate as a video stream header holds it: rate / scale frames per second, exactly.
#pragma once

struct FrameRate {
    int rate = 0;
    int scale = 1;

    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The highest frame rate a video may have (the player cannot show more).
constexpr int kMaxFramesPerSecond = 1000;
