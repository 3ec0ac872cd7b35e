// The library that holds the FFmpeg side of the video writer, loaded the first time a video is
// opened and kept until the process ends.
#pragma once

#include <string>

#include "core/output/write_status.h"
#include "video/video_encoder.h"

struct VideoModule {
    CreateVideoEncoderFunction* create = nullptr;  // null when the library could not be loaded
    std::string error;                             // then the loader's explanation

    // Ok when the library is there; otherwise why no video named path can be written.
    WriteStatus StatusFor(const std::string& path) const;
};

// Loads the library at file, by that path only, and finds its entry point.
VideoModule LoadVideoModule(const std::string& file);

// The build's own library, loaded by the first call in the process (from any thread); every
// call returns the same.
const VideoModule& TheVideoModule();
