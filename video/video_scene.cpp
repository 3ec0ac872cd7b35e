/*
 * Finds the scene behind a file by its extension: names that are not videos go to ReadSceneFile,
 * while a video's tag is fetched by the video library and parsed as scene text.
 */
#include "video/video_scene.h"

#include <sys/stat.h>

#include "video/video_module.h"
#include "video/video_writer.h"

SceneRead ReadSceneOfFile(const std::string& path) {
    VideoCodec codec;
    if (!VideoCodecForPath(path, false, codec)) {
        return ReadSceneFile(path);
    }
    SceneRead result;
    // A FIFO or a folder is refused before the library would block on it or misread it.
    struct stat info {};
    // A path that stat cannot examine passes on, so a missing video is left for the later steps to
    // report.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        result.problem = path + " is not a regular file";
        return result;
    }
    const VideoModule module = TheVideoModule();
    if (module.readTag == nullptr) {
        result.problem = module.StatusFor(path).message;
        return result;
    }
    std::string text;
    if (const EncoderResult read = module.readTag(path, text); !read.ok()) {
        result.problem = path + " " + read.reason;
        return result;
    }
    if (text.empty()) {
        result.problem = path + " is a video that holds no Quilvane parameters";
        return result;
    }
    return ReadSceneText(text, path);
}
