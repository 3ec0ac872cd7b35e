// A plain, slow transcription of the picture rules, independent of the engine's code, that
// the renderers' pictures are compared against byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/fractal_view.h"
#include "core/engine/palette.h"

struct ReferenceScene {
    bool julia = false;
    int width = 64, height = 48;
    // Written out here rather than taken from the engine's defaults.
    FractalView view{.xMin = -2.25,
                     .xMax = 0.75,
                     .yMin = -1.25,
                     .yMax = 1.25,
                     .zoom = 1,
                     .iterations = 64,
                     .exponent = 2,
                     .seedX = -0.4,
                     .seedY = 0.6};
    bool smooth = false;
    int blurMode = 0;
    ColorTable palette;
};

// The iteration value of one point: -1 inside, else the classic or smooth value.
double ReferenceValue(const ReferenceScene& s, double re, double im);
std::vector<std::uint8_t> ReferencePicture(const ReferenceScene& s);
