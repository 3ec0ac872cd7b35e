// A picture rendered again at a size of its own and saved as a BMP or PNG file: what the explorer's
// "Save image to file" and the command line share. Running the render and showing its progress
// is each caller's own.
#pragma once

#include <string>
#include <string_view>

#include "core/engine/fractal.h"
#include "core/output/bmp_writer.h"
#include "core/output/file_replacement.h"
#include "core/output/write_status.h"

enum class PictureSizeFit { Fits, TooSmall, TooLarge };

// At least 10 columns (the renderer steps its progress by tenths of the width) and one row, in
// a file within the BMP format's 4 GiB.
PictureSizeFit FitOfPictureSize(long long width, long long height);

// Why that size cannot be saved, for a message ("a 100000x100000 picture is too large for a
// BMP file (4 GiB at most)"); empty when it fits.
std::string PictureSizeProblem(long long width, long long height);

// Whether path ends in ending (given in lower case), in any case.
bool HasEnding(std::string_view path, std::string_view ending);
// Whether path names a PNG picture (it ends in ".png", in any case); every other name is a BMP.
bool IsPngPath(std::string_view path);

// Writes the renderer's finished picture into file, or into path, and puts it in place: a PNG
// carrying scene (the picture's parameters, may be empty) when the path says so, else a BMP.
// The status says what failed; the caller tells the user.
WriteStatus WritePicture(FileReplacement& file, const CFractal& renderer,
                         std::string_view scene = {});
WriteStatus WritePicture(const std::string& path, const CFractal& renderer,
                         const WriteProgress& progress = {}, std::string_view scene = {});
