// Parameter files (.qvp): a scene as TOML text, and the same text inside the PNG pictures the
// program writes. Every double is written in its shortest form that reads back as the same
// double, so a scene saved and opened again draws the same picture byte for byte.
//
//   quilvane = 1                     # the format: files of later versions are refused
//   [fractal]
//   kind = "julia"                   # or "mandelbrot"
//   exponent = 2.0
//   iterations = 128
//   seed = [-0.4, 0.6]               # Julia sets only
//   [view]
//   x_min = -1.5                     # the bounds, and the zoom the history and dialogs show
//   x_max = 1.5
//   y_min = -1.25
//   y_max = 1.25
//   zoom = 1.0
//   [picture]
//   width = 640
//   height = 512
//   [coloring]
//   palette = "custom"               # or a built-in palette by number, from 1
//   colors = ["#000080", "#ffffff", "#000000"]   # custom only; the last for the inside
//   interval = 20.0                  # custom only
//   increment = 40.0                 # custom only
//   method = "classic"               # or "smooth"
//   blur = "none"                    # or "light", "strong"
//
// A missing key takes the value the program starts with; an unknown one is warned about and
// left alone; a wrong value is refused with the file, the line and the key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/write_status.h"
#include "core/params/scene.h"

struct SceneRead {
    std::optional<Scene> scene;         // none when refused
    std::vector<std::string> warnings;  // "FILE:LINE: unknown key 'x' left alone"
    std::string problem;                // why it was refused, naming the file; empty when read
};

std::string SceneText(const Scene& scene);

// name is what messages call the text (its file's path).
SceneRead ReadSceneText(std::string_view text, const std::string& name);

// A parameter file, or a PNG picture the program wrote (its scene chunk). Anything that is not
// a regular file of at most 1 MiB of text, or a PNG, is refused without being read through.
SceneRead ReadSceneFile(const std::string& path);

// Writes the scene's text to path through the safe replace.
WriteStatus WriteSceneFile(const std::string& path, const Scene& scene);
