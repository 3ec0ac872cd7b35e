/*
 * Builds a view's bounds from its centre and zoom.
 */
#include "engine/fractal_view.h"

FractalView PlacedView(double centerX, double centerY, double zoom, int iterations,
                       double exponent) {
    FractalView v;
    v.zoom = zoom;
    v.iterations = iterations;
    v.exponent = exponent;
    // Zoom 1 spans 3 by 2.5, zoom 2 spans 1.5 by 1.25; zoom is a divisor, so it must not be 0.
    double halfWidth = (3 / zoom) * 0.5;
    double halfHeight = (2.5 / zoom) * 0.5;
    v.xMin = centerX - halfWidth;
    v.xMax = centerX + halfWidth;
    v.yMin = centerY - halfHeight;
    v.yMax = centerY + halfHeight;
    return v;
}
