// What a video is: its size, rate and codec, and where it stands in a longer whole; the one
// header the writer and the encoder library it loads share.
#pragma once

#include <cstdint>

#include "core/common/frame_rate.h"

enum class VideoCodec {
    kMotionJpeg,    // .avi: full-range 4:4:4, high quality, every frame a key frame
    kUncompressed,  // .avi: 24-bit DIB frames
    kH264,          // .mp4: 4:2:0, visually lossless, plays in browsers
    kFfv1,          // .mkv: lossless RGB
};

struct VideoFormat {
    int width = 0;
    int height = 0;
    FrameRate rate;
    VideoCodec codec = VideoCodec::kMotionJpeg;
    // The number of the video's first frame in a longer whole it is a piece of: frame k of the
    // video plays at (firstFrame + k) / rate, so pieces join without re-timing. An .avi, which
    // has no timestamps of its own, starts at 0 whatever this is.
    std::int64_t firstFrame = 0;
};
