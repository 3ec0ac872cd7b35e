// Zoom path keys for the tests, given by their bounds.
#pragma once

#include <gtest/gtest.h>

#include "core/anim/zoom_path.h"

inline PathKey BoundsKey(double xMin, double xMax, double yMin, double yMax, double exponent,
                         int iterations) {
    FractalView k;
    k.xMin = xMin;
    k.xMax = xMax;
    k.yMin = yMin;
    k.yMax = yMax;
    k.exponent = exponent;
    k.iterations = iterations;
    k.zoom = 3 / (xMax - xMin);
    return k;
}

// The curve's fields of a view: the bounds and the iteration limit.
inline void ExpectBounds(const FractalView& v, const PathKey& key) {
    const FractalView& k = key.view;
    EXPECT_EQ(v.xMin, k.xMin);
    EXPECT_EQ(v.xMax, k.xMax);
    EXPECT_EQ(v.yMin, k.yMin);
    EXPECT_EQ(v.yMax, k.yMax);
    EXPECT_EQ(v.iterations, k.iterations);
}
