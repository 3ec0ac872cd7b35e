#include "video/video_module.h"

#include <dlfcn.h>

namespace {

std::string LoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

WriteStatus VideoModule::StatusFor(const std::string& path) const {
    if (create != nullptr) {
        return {};
    }
    return WriteStatus::Failed(WriteCode::EncoderError, path,
                               "the video library could not be loaded (" + error + ")");
}

VideoModule LoadVideoModule(const std::string& file) {
    // Every symbol bound now, so a library that does not fit fails here and not part-way
    // through a video; its own symbols kept to itself.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return {nullptr, LoaderError()};
    }
    void* entry = dlsym(library, kCreateVideoEncoderSymbol);
    if (entry == nullptr) {
        VideoModule failed{nullptr, LoaderError()};
        dlclose(library);
        return failed;
    }
    return {reinterpret_cast<CreateVideoEncoderFunction*>(entry), {}};
}

const VideoModule& TheVideoModule() {
    // Never unloaded: its encoders' threads and FFmpeg's log callback outlive any one video.
    static const VideoModule module = LoadVideoModule(QUILVANE_VIDEO_MODULE);
    return module;
}
