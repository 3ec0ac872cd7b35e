// The deep path: the pixels of a DeepView by perturbation. One reference orbit at the view's
// centre is iterated in MPFR at the view's precision; every pixel follows only its difference
// z from the reference, in doubles, or in WideFloat where the pixel spacing is below what a
// double reaches. When |Z_m + z| < |z|, or the reference ends, the pixel rebases: z <- Z_m + z
// against the start of a reference that begins at 0 (the Mandelbrot reference itself; for a
// Julia set a second one from the critical point 0), so one reference serves every pixel.
// Runs of steps are skipped by bilinear approximation within radii for epsilon 2^-53
// (bla_table.h), and for exponent 2 in doubles the pixels go on vector lanes, the single steps
// in vectors and each lane's runs by its own scalar passes in place (deep_lanes.h); every method
// gives the same values for any number of workers.
//
// A pixel's value is the double kernel's rule (kernel.h): the count with the five steps after
// leaving radius 2, and, for exponent 2, the smooth value of the final z. The steps after
// escape run in doubles through FinishEscapedOrbit, as the kernel's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/deep/bla_table.h"
#include "core/deep/deep_view.h"
#include "core/deep/wide_float.h"

class ColorMapper;

// The reference orbits of a deep view, in MPFR at the view's precision and stored as WideFloat
// (every value to 53 bits at any exponent): the Mandelbrot one from 0, and for a Julia set the
// one from the view's centre too. Made once (a serial computation), then shared by every
// picture it serves: every frame of a dive into one point draws from the reference made at the
// final centre and the deepest frame's precision. What a picture derives from the orbits alone
// (them in its deltas' type, the approximations' coefficients along them) is held here too,
// made by the first picture that needs it; a picture holds only what its size changes (the
// approximations' radii, its offsets).
class DeepReference {
  public:
    struct Value {
        WideFloat re, im;
    };

    // The orbits for the view (which must pass DeepProblem); null when the cancel flag stopped
    // them.
    static std::shared_ptr<const DeepReference> Make(const DeepView& view,
                                                     const std::atomic<bool>* cancel = nullptr);

    // Whether the orbits serve the view: the same kind and exponent, the view's centre (and a
    // Julia set's seed) the reference's own rounded to the view's precision, at least the
    // view's precision and iteration limit. A view the reference serves is drawn as by a
    // reference of its own (exactly so when the centre is exact at both precisions).
    bool Serves(const DeepView& view) const;

    const std::vector<Value>& Rebase() const { return rebase_; }  // from 0
    const std::vector<Value>& Start() const { return start_; }    // a Julia set's; else empty
    // Where a pixel begins on Start(), or on Rebase() when Start() is empty.
    int StartIndex() const { return start_.empty() ? 1 : 0; }

    // The orbits in T (double, or WideFloat where a double's deltas underflow), and the
    // coefficients along each (null for an empty start). Each is made once, on first use from
    // any thread, and kept while the reference lives: about 12 values of T per step.
    template <typename T>
    struct Converted {
        std::vector<deep::Complex<T>> start, rebase;
    };
    template <typename T>
    struct Coefficients {
        std::shared_ptr<const deep::BlaCoefficients<T>> start, rebase;
    };
    template <typename T>
    const Converted<T>& In() const;
    template <typename T>
    const Coefficients<T>& CoefficientsIn() const;

  private:
    DeepReference() = default;

    template <typename T>
    struct Made {
        std::once_flag converted, coefficients;
        Converted<T> orbits;
        Coefficients<T> tables;
    };
    template <typename T>
    Made<T>& MadeIn() const;

    DeepView view_;
    std::vector<Value> rebase_, start_;
    mutable Made<double> doubles_;
    mutable Made<WideFloat> wides_;
};

// How the deltas are stepped: Plain is perturbation alone, one step at a time (the measure the
// others are held to); Bla skips runs of steps by bilinear approximation (bla_table.h);
// BlaLanes, the same values, puts the pixels of exponent 2 in double deltas on vector lanes
// (deep_lanes.h).
enum class DeepMethod { Plain, Bla, BlaLanes };

// The reference orbits and the pixels' offsets of one deep picture of width x height, then any
// thread computes any column. The view must pass DeepProblem. A reference, if given, must
// serve the view (DeepReference::Serves; std::invalid_argument otherwise); without one the
// picture makes its own.
class DeepPicture {
  public:
    DeepPicture(const DeepView& view, int width, int height, bool smooth,
                const std::atomic<bool>* cancel = nullptr,
                std::shared_ptr<const DeepReference> reference = nullptr,
                DeepMethod method = DeepMethod::BlaLanes);
    ~DeepPicture();
    DeepPicture(const DeepPicture&) = delete;
    DeepPicture& operator=(const DeepPicture&) = delete;

    // The values (FinalValue: -1 inside, the count, or the smooth value) of column x, row 0
    // (the smallest imaginary part) first, into values[0 .. height - 1]; false when the cancel
    // flag stopped it.
    bool Column(int x, double* values) const;
    bool Smooth() const { return smooth_; }
    // The orbits drawn from; null when a cancel stopped their making.
    const std::shared_ptr<const DeepReference>& Reference() const { return reference_; }

    struct Columns;  // the deltas' arithmetic: doubles, or WideFloat below their range

  private:
    bool smooth_;
    std::shared_ptr<const DeepReference> reference_;
    std::unique_ptr<Columns> columns_;
};

// Every pixel's value, row by row from the bottom row as a PixelBuffer holds them, computed on
// threads workers (at least one; the calling thread is one of them): the same for any number
// of workers. columnsDone(n), if given, is called on the calling thread as columns are done.
// Empty when cancel (if given) was set.
std::vector<double> DeepValues(const DeepView& view, int width, int height, bool smooth,
                               unsigned threads, const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int columns)>& columnsDone = {},
                               std::shared_ptr<const DeepReference> reference = nullptr,
                               DeepMethod method = DeepMethod::BlaLanes);

// The same of a picture made for width x height.
std::vector<double> DeepValues(const DeepPicture& picture, int width, int height, unsigned threads,
                               const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int columns)>& columnsDone = {});

// Blue, green, red for a value, as the double kernels colour theirs.
void PaintDeepValue(double value, const ColorMapper& mapper, bool smooth, std::uint8_t* pixel);
