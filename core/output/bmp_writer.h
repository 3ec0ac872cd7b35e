// Writes a PixelBuffer as an uncompressed 24-bit bottom-up BMP file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/output/file_replacement.h"
#include "core/output/write_status.h"

// The length of the file for a picture of that size; the format allows at most 2^32 - 1.
std::uint64_t BitmapFileSize(int width, int height);

// Why a width x height picture cannot be a BMP file (no pixels, or past the format's 32-bit
// sizes), or an empty text when it can.
std::string BitmapSizeProblem(long long width, long long height);

// Told how far a write has come, in whole percent of the file's bytes, each time that grows
// (every few MiB): 0 before the first byte, 100 when the file is complete.
using WriteProgress = std::function<void(int percent)>;

// Writes width x height pixels (blue, green, red, row 0 at the bottom) into the temporary of
// file and commits it: the existing file is replaced only by a complete picture. Contract:
// the status says what failed, in a message naming the path; the caller tells the user.
WriteStatus WriteBitmap(FileReplacement& file, const std::uint8_t* pixels, int width, int height,
                        const WriteProgress& progress = {});

// The same for a file opened here, after the picture was found writable.
WriteStatus WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width,
                            int height, const WriteProgress& progress = {});
