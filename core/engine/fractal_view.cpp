/*
 * Places a view around a centre and tests whether its numbers stay finite; at zoom 2 the view
 * reaches 0.75 to either side.
 */
#include "core/engine/fractal_view.h"

#include <algorithm>
#include <cmath>

FractalView PlacedView(double centerX, double centerY, double zoom, int iterations,
                       double exponent) {
    FractalView v;
    v.zoom = zoom;
    v.iterations = iterations;
    v.exponent = exponent;
    double halfWidth = (3 / zoom) * 0.5;
    double halfHeight = (2.5 / zoom) * 0.5;
    v.xMin = centerX - halfWidth;
    v.xMax = centerX + halfWidth;
    v.yMin = centerY - halfHeight;
    v.yMax = centerY + halfHeight;
    return v;
}

bool FitsDoubles(const FractalView& v) {
    const double reach =
        std::max({std::fabs(v.xMin), std::fabs(v.xMax), std::fabs(v.yMin), std::fabs(v.yMax)});
    // Bounds of 1e200 are finite but their squares are not. The differences also catch a NaN that
    // std::max may pass over.
    return std::isfinite(v.xMax - v.xMin) && std::isfinite(v.yMax - v.yMin) &&
           std::isfinite(reach * reach + reach * reach);
}
