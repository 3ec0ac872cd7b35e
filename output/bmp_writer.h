// Writes a PixelBuffer as an uncompressed 24-bit bottom-up BMP file.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels (blue, green, red, row 0 at the bottom) to path. The file is
// built beside the target and only then put in its place, so a failure leaves any existing
// file as it was. Returns false when the file could not be written completely (including
// pictures too large for the format's 32-bit sizes); the caller tells the user.
bool WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width, int height);
