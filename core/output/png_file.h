// Pictures as PNG files: 8-bit RGB, the pixels of the BMP writer, with the scene a picture was
// made from in an iTXt chunk of its own, so the file can be opened again as parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/file_replacement.h"
#include "core/output/write_status.h"

// The keyword of the iTXt chunk that carries the scene.
inline constexpr const char* kPngSceneKeyword = "quilvane";

// Why a width x height picture cannot be a PNG file (no pixels, or past the format's 2^31 - 1
// in either direction), or an empty text when it can.
std::string PngSizeProblem(long long width, long long height);

// Writes width x height pixels (blue, green, red, row 0 at the bottom) into the temporary of
// file and commits it, with scene (UTF-8 text, may be empty: no chunk) in the iTXt chunk.
// Contract as WriteBitmap's: the status names the path and what failed; the existing file is
// replaced only by a complete picture.
// progress, when given, hears how far the rows have come in whole percent, 100 at the end.
WriteStatus WritePng(FileReplacement& file, const std::uint8_t* pixels, int width, int height,
                     std::string_view scene, const std::function<void(int percent)>& progress = {});

// What ReadPngScene found.
struct PngScene {
    std::optional<std::string> scene;  // the chunk's text; none when the PNG has no such chunk
    std::string problem;               // why the file could not be read as a PNG; empty when ok
};

// Reads the scene chunk of the PNG file at path, without decoding its pixels. A file that is
// not a PNG, or a damaged one, gives a problem naming the path.
PngScene ReadPngScene(const std::string& path);
