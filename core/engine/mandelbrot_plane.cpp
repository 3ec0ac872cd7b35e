/*
 * Maps linearly between picture pixels and the default Mandelbrot view, turning the y axis over
 * because rows count downwards.
 */
#include "core/engine/mandelbrot_plane.h"

#include "core/engine/fractal_kind.h"
#include "core/engine/fractal_view.h"

namespace {

// Casting a double outside int's range is undefined, so such values are clipped first: 3e9 gives
// 1000000000. NaN fails both comparisons and gives -1000000000.
int ToPixel(double v) {
    if (!(v > -1e9 && v < 1e9)) {
        return v > 0 ? 1000000000 : -1000000000;
    }
    return static_cast<int>(v);
}

const FractalView kPlane = DefaultView(FractalKind::Mandelbrot);

}  // namespace

double MandelbrotPlane::X(int px) const {
    return px * (kPlane.xMax - kPlane.xMin) / width + kPlane.xMin;
}

double MandelbrotPlane::Y(int py) const {
    return kPlane.yMax - py * (kPlane.yMax - kPlane.yMin) / height;
}

int MandelbrotPlane::PixelX(double x) const {
    return ToPixel((x - kPlane.xMin) / (kPlane.xMax - kPlane.xMin) * width);
}

int MandelbrotPlane::PixelY(double y) const {
    return ToPixel(height - (y - kPlane.yMin) / (kPlane.yMax - kPlane.yMin) * height);
}
