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
#include <memory>
#include <vector>

#include "core/deep/deep_view.h"

class ColorMapper;

// The reference orbits and the pixels' offsets of one deep picture of width x height, made once
// (a serial computation in MPFR); then any thread computes any column. The view must pass
// DeepProblem.
class DeepPicture {
  public:
    DeepPicture(const DeepView& view, int width, int height, bool smooth,
                const std::atomic<bool>* cancel = nullptr);
    ~DeepPicture();
    DeepPicture(const DeepPicture&) = delete;
    DeepPicture& operator=(const DeepPicture&) = delete;

    // The values (FinalValue: -1 inside, the count, or the smooth value) of column x, row 0
    // (the smallest imaginary part) first, into values[0 .. height - 1]; false when the cancel
    // flag stopped it.
    bool Column(int x, double* values) const;
    bool Smooth() const { return smooth_; }

    struct Columns;  // the deltas' arithmetic: doubles, or WideFloat below their range

  private:
    bool smooth_;
    std::unique_ptr<Columns> columns_;
};

// Every pixel's value, row by row from the bottom row as a PixelBuffer holds them, computed on
// threads workers (at least one; the calling thread is one of them): the same for any number
// of workers. columnsDone(n), if given, is called on the calling thread as columns are done.
// Empty when cancel (if given) was set.
std::vector<double> DeepValues(const DeepView& view, int width, int height, bool smooth,
                               unsigned threads, const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int columns)>& columnsDone = {});

// Blue, green, red for a value, as the double kernels colour theirs.
void PaintDeepValue(double value, const ColorMapper& mapper, bool smooth, std::uint8_t* pixel);
