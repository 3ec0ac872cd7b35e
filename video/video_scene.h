// The scene any file of ours was made from: a parameter file, a PNG picture, or a video whose
// container carries the scene in its "quilvane" tag (.mkv and .mp4).
#pragma once

#include <string>

#include "core/params/scene_file.h"

// ReadSceneFile for parameter files and pictures; a video (named .mkv, .mp4 or .avi) is read
// through the video library. A video of another program, or one without the tag, is refused
// with a message naming it.
SceneRead ReadSceneOfFile(const std::string& path);
