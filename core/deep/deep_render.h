// The deep path: the pixels of a DeepView by perturbation. One reference orbit at the view's
// centre is iterated in MPFR at the view's precision; every pixel follows only its difference
// z from the reference, in doubles, or in WideFloat where the pixel spacing is below what a
// double reaches. When |Z_m + z| < |z|, or the reference ends, the pixel rebases: z <- Z_m + z
// against the start of a reference that begins at 0 (the Mandelbrot reference itself; for a
// Julia set a second one from the critical point 0), so one reference serves every pixel.
//
// A pixel's value is the double kernel's rule (kernel.h): the count with the five steps after
// leaving radius 2, and, for exponent 2, the smooth value of the final z. The steps after
// escape run in doubles through FinishEscapedOrbit, as the kernel's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/deep/deep_view.h"

class ColorMapper;

// Each pixel's value (FinalValue: -1 inside, the count, or the smooth value), row by row from
// the bottom row (the smallest imaginary part) as a PixelBuffer holds them, computed on threads
// workers (at least one; the calling thread is one of them). The values are the same for any
// number of workers. columnsDone(n), if given, is called on the calling thread as columns are
// finished. Empty when cancel (if given) was set. The view must pass DeepProblem.
std::vector<double> DeepValues(const DeepView& view, int width, int height, bool smooth,
                               unsigned threads, const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int columns)>& columnsDone = {});

// Colours pixels (a PixelBuffer of the values' size) from DeepValues' values.
void PaintDeepValues(const std::vector<double>& values, const ColorMapper& mapper, bool smooth,
                     std::uint8_t* pixels);
