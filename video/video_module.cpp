#include "video/video_module.h"

#include <dlfcn.h>

namespace {

std::string LoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

// The loader's words when it could not map the library or allocate for it.
bool SaysOutOfMemory(const std::string& error) {
    for (const char* words :
         {"failed to map segment", "annot allocate memory", "out of memory", "cannot map"}) {
        if (error.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

WriteStatus VideoModule::StatusFor(const std::string& path) const {
    if (create != nullptr) {
        return {};
    }
    const std::string why = outOfMemory ? ": memory ran short" : "";
    return WriteStatus::Failed(WriteCode::EncoderError, path,
                               "the video library could not be loaded" + why + " (" + error + ")");
}

VideoModule LoadVideoModule(const std::string& file) {
    // Every symbol bound now, so a library that does not fit fails here and not part-way
    // through a video; its own symbols kept to itself.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const std::string error = LoaderError();
        VideoModule failed;
        failed.error = error;
        failed.outOfMemory = SaysOutOfMemory(error);
        return failed;
    }
    void* entry = dlsym(library, kCreateVideoEncoderSymbol);
    void* reader = entry != nullptr ? dlsym(library, kReadVideoTagSymbol) : nullptr;
    void* joiner = reader != nullptr ? dlsym(library, kJoinVideosSymbol) : nullptr;
    if (joiner == nullptr) {
        VideoModule failed;
        failed.error = LoaderError();
        dlclose(library);
        return failed;
    }
    VideoModule loaded;
    loaded.create = reinterpret_cast<CreateVideoEncoderFunction*>(entry);
    loaded.readTag = reinterpret_cast<ReadVideoTagFunction*>(reader);
    loaded.join = reinterpret_cast<JoinVideosFunction*>(joiner);
    return loaded;
}

VideoModule VideoModuleLoader::Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loaded_.create == nullptr) {
        loaded_ = LoadVideoModule(file_);
    }
    return loaded_;
}

VideoModule TheVideoModule() {
    // Never unloaded: its encoders' threads and FFmpeg's log callback outlive any one video.
    static VideoModuleLoader loader(QUILVANE_VIDEO_MODULE);
    return loader.Get();
}
