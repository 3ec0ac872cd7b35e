// Writes a PixelBuffer as an uncompressed 24-bit bottom-up BMP file.
#pragma once

#include <cstdint>
#include <string>

// The length of the file for a picture of that size; the format allows at most 2^32 - 1.
std::uint64_t BitmapFileSize(int width, int height);

// Writes width x height pixels (blue, green, red, row 0 at the bottom) to path. The file is
// built beside the target and only then put in its place, so a failure leaves any existing
// file as it was. Returns false when the file could not be written completely (including
// pictures too large for the format's 32-bit sizes), with errno telling why; the caller tells
// the user.
bool WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width, int height);
