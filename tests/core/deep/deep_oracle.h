// The plain rule of kernel.h evaluated in MPFR, the measure of the deep path: the perturbed
// counts must equal it wherever its count is robust (the same with 64 more bits, and the same
// when the pixel moves by 1e-10 of a pixel: chaotic pixels change their count then, and no
// double delta follows them).
#pragma once

#include "core/deep/deep_view.h"
#include "core/engine/kernel.h"

// The rule of kernel.h for pixel (x, y) of the view, every number in MPFR at bits: the point
// placed as xMin + (x / W)(xMax - xMin), then z <- z^p + c with the five steps after escape.
struct Oracle {
    double count;   // FinalValue's classic value: -1 inside
    double smooth;  // and the smooth one
};

inline Oracle OracleValue(const DeepView& v, int x, int y, int width, int height, long bits) {
    auto coordinate = [&](const MpReal& center, double half, int index, int count) {
        MpReal lo(bits), side(bits), t(bits, half);
        mpfr_div(t.get(), t.get(), v.zoom.get(), MPFR_RNDN);
        mpfr_sub(lo.get(), center.get(), t.get(), MPFR_RNDN);
        mpfr_add(side.get(), center.get(), t.get(), MPFR_RNDN);
        mpfr_sub(side.get(), side.get(), lo.get(), MPFR_RNDN);
        mpfr_set_si(t.get(), index, MPFR_RNDN);
        mpfr_div_si(t.get(), t.get(), count, MPFR_RNDN);
        mpfr_fma(t.get(), t.get(), side.get(), lo.get(), MPFR_RNDN);
        return t;
    };
    const bool mandelbrot = v.kind == FractalKind::Mandelbrot;
    MpReal zr = coordinate(v.centerX, 1.5, x, width), zi = coordinate(v.centerY, 1.25, y, height);
    MpReal cr(v.seedX), ci(v.seedY);
    if (mandelbrot) {
        cr = zr;
        ci = zi;
    }
    const KernelSetup k(v.iterations, v.exponent, true);
    const int products = k.rule == PowerRule::Square ? 1 : k.multiplications;
    MpReal wr(bits), wi(bits), t(bits), u(bits);
    int i = 0, after = 0;
    while (i < k.iterations) {
        mpfr_set(wr.get(), zr.get(), MPFR_RNDN);
        mpfr_set(wi.get(), zi.get(), MPFR_RNDN);
        for (int m = 0; m < products; ++m) {
            mpfr_mul(t.get(), zr.get(), wr.get(), MPFR_RNDN);
            mpfr_mul(u.get(), zi.get(), wi.get(), MPFR_RNDN);
            mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
            mpfr_mul(u.get(), zr.get(), wi.get(), MPFR_RNDN);
            mpfr_fma(zi.get(), zi.get(), wr.get(), u.get(), MPFR_RNDN);
            mpfr_swap(zr.get(), t.get());
        }
        mpfr_add(zr.get(), zr.get(), cr.get(), MPFR_RNDN);
        mpfr_add(zi.get(), zi.get(), ci.get(), MPFR_RNDN);
        const double re = zr.ToDouble(), im = zi.ToDouble();
        if (after > 0 || re * re + im * im > 4) {
            ++after;
        }
        if (after > 5) {
            break;
        }
        ++i;
    }
    const KernelSetup classic(v.iterations, v.exponent, false);
    return {FinalValue(i, 0, 0, classic), FinalValue(i, zr.ToDouble(), zi.ToDouble(), k)};
}

// The view with its centre moved by fractions of a pixel (dx, dy, in the width's pixels): a count
// that changes then is chaotic, beyond what any double delta follows.
inline DeepView Moved(const DeepView& v, double dx, double dy, int width) {
    DeepView moved = v;
    MpReal d(v.centerX.Bits(), dx * 3 / width);
    mpfr_div(d.get(), d.get(), v.zoom.get(), MPFR_RNDN);
    mpfr_add(moved.centerX.get(), moved.centerX.get(), d.get(), MPFR_RNDN);
    mpfr_set_d(d.get(), dy * 3 / width, MPFR_RNDN);
    mpfr_div(d.get(), d.get(), v.zoom.get(), MPFR_RNDN);
    mpfr_add(moved.centerY.get(), moved.centerY.get(), d.get(), MPFR_RNDN);
    return moved;
}
