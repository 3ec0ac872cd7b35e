// A view past the reach of doubles: its centre in arbitrary precision and a zoom of any
// exponent, placed by the same rule as every view (3 / zoom wide, 2.5 / zoom high around the
// centre, pixel (x, y) at xMin + (x / W)(xMax - xMin), yMin + (y / H)(yMax - yMin)).
//
// When the deep path runs. Doubles place a pixel's point by rounding it to the nearest double;
// once neighbouring pixels lie only a few units in the last place apart, whole blocks of pixels
// share one point and the picture turns into a mosaic. A view whose pixel spacing (the smaller
// of 3 / (zoom W) and 2.5 / (zoom H)) is at least kDoubleUlpsPerPixel units in the last place
// of its largest coordinate, and above kSmallestDoubleSpacing, runs the double kernels exactly
// as ever, and so does any view not zoomed in (zoom 1 or less: its trouble is size, not
// depth); any other view runs the deep path (DeepPathNeeded). The deep path takes the
// Mandelbrot and Julia sets of integer exponents 2 and up; a fractional exponent cannot be
// perturbed (the branch cut of the power makes the deltas jump) and is refused (DeepProblem).
#pragma once

#include <string>

#include "core/engine/fractal_kind.h"
#include "core/numbers/mp_real.h"

constexpr double kDoubleUlpsPerPixel = 1000;
// Below this the deltas' squares leave the range of doubles.
constexpr double kSmallestDoubleSpacing = 1e-290;
// The deepest zoom taken: 1e10000 already costs some 57 microseconds per reference step.
constexpr int kDeepestZoomDigits = 10000;

// The bits that place every pixel's point and keep the reference orbit right: 24 +
// log2(zoom * height) + 64. Fewer were measured to give wrong counts at deep minibrots.
long DeepPrecision(const MpReal& zoom, int height);

struct DeepView {
    FractalKind kind = FractalKind::Mandelbrot;
    MpReal centerX{64}, centerY{64};
    MpReal zoom{64, 1};
    int iterations = 0;
    double exponent = 2;
    MpReal seedX{64}, seedY{64};  // the Julia set's seed
};

// Whether doubles no longer separate the pixels of a width x height picture of this centre and
// zoom (the rule above), as the Mandelbrot set's.
bool DeepPathNeeded(const MpReal& centerX, const MpReal& centerY, const MpReal& zoom, int width,
                    int height);
// The same of the view's kind: a Julia set's pixels must also stay apart after its first step,
// which squeezes the points around the critical point 0 together (a view centred on 0 at zoom
// 1e20 would be one double, the seed's, after it). Fractional exponents keep the rule above.
bool DeepPathNeeded(const DeepView& view, int width, int height);

// Why the deep path cannot draw the view, or empty: a fractional exponent or one below 2, a zoom
// not above 0 or beyond 1e10000.
std::string DeepProblem(const DeepView& view);

// The view of the given decimals (centre and zoom) at the precision its zoom and height call for
// (the seed's too, its value kept); false when a text is no decimal (MpReal::Read) or no finite
// number.
bool ReadDeepView(const std::string& centerX, const std::string& centerY, const std::string& zoom,
                  int height, DeepView& view);

// Pixel coordinates relative to the centre, at the centre's precision: the offsets of column x
// of width columns (real) and of row y of height rows (imaginary).
MpReal ColumnOffset(const DeepView& view, int x, int width);
MpReal RowOffset(const DeepView& view, int y, int height);
