// Our pictures into the planes the encoders take. A picture's rows run bottom-up (blue, green,
// red, PixelBuffer bytes); the planes' run top-down. Each conversion reads the picture once,
// turning it over on the way, and writes every byte of each plane row (not the padding after
// it).
//
// The scalar forms are the reference: the vector forms, compiled for each instruction set and
// chosen at run time, give the same bytes, since the integer arithmetic, in its order, is the
// contract. No FFmpeg type crosses here, so a test can hold the two side by side.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlaneRows {
    std::uint8_t* data[3] = {};     // row 0 of each plane
    std::ptrdiff_t stride[3] = {};  // bytes from one row to the next
};

enum class Conversion {
    kJpegYuv444,   // Motion JPEG: full-range BT.601 Y'CbCr 4:4:4, three planes
    kBt709Yuv420,  // H.264: studio-range BT.709 4:2:0, three planes; even sizes only
    kBgr0,         // FFV1: the same bytes, a fourth one beside each pixel, one plane
};

void ConvertPicture(Conversion conversion, const std::uint8_t* pixels, int width, int height,
                    const PlaneRows& planes);
void ConvertPictureScalar(Conversion conversion, const std::uint8_t* pixels, int width, int height,
                          const PlaneRows& planes);
