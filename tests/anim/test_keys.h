// Zoom path keys for the tests, given by their bounds.
#pragma once

#include "anim/zoom_path.h"

inline PathKey BoundsKey(double xMin, double xMax, double yMin, double yMax, double exponent,
                         int iterations) {
    PathKey k;
    k.xMin = xMin;
    k.xMax = xMax;
    k.yMin = yMin;
    k.yMax = yMax;
    k.exponent = exponent;
    k.iterations = iterations;
    k.zoom = 3 / (xMax - xMin);
    return k;
}
