// The library that holds the FFmpeg side of the video writer, loaded the first time a video is
// opened and kept until the process ends.
#pragma once

#include <mutex>
#include <string>

#include "core/output/write_status.h"
#include "video/video_encoder.h"

struct VideoModule {
    CreateVideoEncoderFunction* create = nullptr;  // null when the library could not be loaded
    ReadVideoTagFunction* readTag = nullptr;
    JoinVideosFunction* join = nullptr;
    std::string error;         // then the loader's explanation
    bool outOfMemory = false;  // memory ran short while loading it

    // Ok when the library is there; otherwise why no video named path can be written.
    WriteStatus StatusFor(const std::string& path) const;
};

// Loads the library at file, by that path only, and finds its entry point.
VideoModule LoadVideoModule(const std::string& file);

// The library at one path, loaded by the first Get that succeeds: a load that failed (memory
// short for a moment, a library being installed) is tried again by the next Get. Any thread.
class VideoModuleLoader {
  public:
    explicit VideoModuleLoader(std::string file) : file_(std::move(file)) {}
    VideoModule Get();

  private:
    std::mutex mutex_;
    std::string file_;
    VideoModule loaded_;
};

// The build's own library, through one loader for the whole process.
VideoModule TheVideoModule();
