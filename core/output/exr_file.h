// A picture's iteration values as an OpenEXR file, in the channels the colouring tools of
// deep-zoom programs read, so that a picture can be coloured again elsewhere without iterating.
//
// Contract. One sample per pixel, line 0 the top of the picture as seen (the row of yMax), as
// in the BMP and PNG files; ZIP compression; the data window 0,0 to width - 1,height - 1.
//   N  (UINT)  the whole part of the value the picture is coloured by (kernel.h, FinalValue).
//              Classic colouring: the kernel's count, the steps until |z| first exceeds 2
//              plus the five steps after it, so an escaping point has N from 5 to the limit
//              minus 1; a point still within radius 2 at the limit, and one whose five extra
//              steps reach the limit, is inside: kExrInside.
//   NF (FLOAT) only where the picture has smooth values (exponent 2 with smooth colouring): the
//              smooth value minus N, in [0, 1). A classic picture has no NF channel, since its
//              counts have no fraction.
// N + NF is the smooth value to a float's precision; a smooth value that is a whole number
// (the classic fallback of an orbit that overflowed) has NF 0.
#pragma once

#include <cstdint>

#include "core/output/file_replacement.h"
#include "core/output/write_status.h"

class CFractal;

inline constexpr std::uint32_t kExrInside = 4294967295u;

// One pixel's samples.
struct ExrSample {
    std::uint32_t n = 0;
    float nf = 0;

    friend bool operator==(const ExrSample&, const ExrSample&) = default;
};

// The samples of a value as the colour mapping takes it (-1 inside, else the count or the
// smooth value, never negative). NF is the fraction rounded to a float, kept below 1 so that
// N stays the value's whole part.
inline ExrSample ExrSampleOf(double value) {
    if (value < 0) {
        return {kExrInside, 0};
    }
    const double whole = static_cast<double>(static_cast<std::uint32_t>(value));
    const float fraction = static_cast<float>(value - whole);
    constexpr float kBelowOne = 0x1.fffffep-1f;
    return {static_cast<std::uint32_t>(whole), fraction < 1 ? fraction : kBelowOne};
}

// Writes the values of the renderer's picture (it keeps them, KeepIterationValues, and its last
// run completed the picture) into the temporary of file and commits it. Refused when the
// renderer holds no complete values; the status names the path and what failed, and the
// existing file is replaced only by a complete one.
WriteStatus WriteValuesExr(FileReplacement& file, const CFractal& renderer);
