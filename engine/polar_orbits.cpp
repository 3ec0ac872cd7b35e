// Orbits of fractional exponents: the library's power, arc tangent, sine and cosine are the
// arithmetic (no vector version gives the same bits), so the speed comes from doing less and
// from overlapping: several orbits step together, phase by phase, so that one orbit's calls
// run while another's wait, and the exact shortcuts of the vector kernel apply.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/simd_kernel.h"

namespace {

// Orbits in flight: enough independent calls to fill the processor's window.
constexpr int kSlots = 8;
// The last values of an orbit kept to compare each new one with.
constexpr int kRecent = 4;

class PolarLanes {
  public:
    PolarLanes(const OrbitBatch& b, const KernelSetup& k, const std::atomic<bool>* cancel)
        : b_(b), k_(k), cancel_(cancel) {}

    bool Run() {
        if (b_.touchedAxis != nullptr) {
            std::fill(b_.touchedAxis, b_.touchedAxis + b_.count, std::uint8_t{0});
        }
        for (int s = 0; s < kSlots; ++s) {
            Refill(s);
        }
        while (active_ > 0) {
            if (Cancelled(cancel_)) {
                return false;
            }
            StepAll();
            for (int s = 0; s < kSlots; ++s) {
                if (pixel_[s] >= 0 && !Test(s)) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    // One step z <- Power(z, p) + c of every lane, as PowerStep takes it for one; idle lanes
    // compute on 0.
    void StepAll() {
        if (b_.touchedAxis != nullptr) {
            for (int s = 0; s < kSlots; ++s) {
                if (pixel_[s] >= 0 && zi_[s] == 0) {
                    b_.touchedAxis[pixel_[s]] = 1;
                }
            }
        }
        const double p = k_.exponent;
        double r[kSlots], theta[kSlots], rp[kSlots];
        for (int s = 0; s < kSlots; ++s) {
            r[s] = std::sqrt(zr_[s] * zr_[s] + zi_[s] * zi_[s]);
            theta[s] = std::atan2(zi_[s], zr_[s]);
        }
        for (int s = 0; s < kSlots; ++s) {
            rp[s] = std::pow(r[s], p);
        }
        for (int s = 0; s < kSlots; ++s) {
            zr_[s] = rp[s] * std::cos(p * theta[s]) + cr_[s];
            zi_[s] = rp[s] * std::sin(p * theta[s]) + ci_[s];
        }
    }

    // The tests after a lane's step, in IterateOrbit's order; false when a cancel stopped the
    // steps after an escape.
    bool Test(int s) {
        const double re = zr_[s], im = zi_[s];
        const int i = count_[s];
        if (re * re + im * im > 4) {
            if (i + 1 >= k_.iterations) {
                Finish(s, k_.iterations, re, im);
            } else if (b_.finalRe == nullptr && b_.shortcuts) {
                // No value needs z: five more steps, or the limit.
                Finish(s,
                       static_cast<int>(std::min<std::int64_t>(std::int64_t{i} + 5, k_.iterations)),
                       0, 0);
            } else {
                double fr = re, fi = im;
                const int count =
                    FinishEscapedOrbit<PowerRule::Polar>(fr, fi, cr_[s], ci_[s], i + 1, 1, k_);
                Finish(s, count, fr, fi);
            }
            Refill(s);
            return true;
        }
        const int next = i + 1;
        count_[s] = next;
        if (next >= k_.iterations) {
            Finish(s, k_.iterations, re, im);
            Refill(s);
        } else if (b_.shortcuts) {
            // A value met again exactly: the orbit repeats forever inside the radius, as
            // running it to the limit would show. The last few values catch the short cycles
            // as soon as they close (most orbits settle on one of period 4 or less); values
            // saved at doubling distances find longer ones.
            if (Repeats(s, re, im)) {
                Finish(s, k_.iterations, re, im);
                Refill(s);
                return true;
            }
            recentR_[s][next % kRecent] = re;
            recentI_[s][next % kRecent] = im;
            if (next == saveAt_[s]) {
                savedR_[s] = re;
                savedI_[s] = im;
                hasSaved_[s] = true;
                saveGap_[s] *= 2;
                saveAt_[s] = static_cast<int>(
                    std::min<std::int64_t>(std::int64_t{next} + saveGap_[s], k_.iterations));
            }
        }
        return true;
    }

    bool Repeats(int s, double re, double im) const {
        bool same = hasSaved_[s] && SameBits(re, savedR_[s]) && SameBits(im, savedI_[s]);
        for (int j = 0; j < kRecent; ++j) {
            same = same || (SameBits(re, recentR_[s][j]) && SameBits(im, recentI_[s][j]));
        }
        return same;
    }

    static bool SameBits(double a, double b) {
        std::uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }

    void Finish(int s, int count, double re, double im) {
        const int p = pixel_[s];
        b_.counts[p] = count;
        if (b_.finalRe != nullptr) {
            b_.finalRe[p] = re;
            b_.finalIm[p] = im;
        }
        pixel_[s] = -1;
        --active_;
    }

    void Refill(int s) {
        if (next_ >= b_.count) {
            pixel_[s] = -1;
            zr_[s] = zi_[s] = cr_[s] = ci_[s] = 0;
            return;
        }
        const int p = next_++;
        pixel_[s] = p;
        zr_[s] = b_.startRe[p];
        zi_[s] = b_.startIm[p];
        cr_[s] = b_.cRe[p];
        ci_[s] = b_.cIm[p];
        count_[s] = 0;
        // NaN never equals a value of the orbit bit for bit, except a NaN orbit's, which
        // stays NaN and never leaves the radius either.
        for (int j = 0; j < kRecent; ++j) {
            recentR_[s][j] = recentI_[s][j] = std::numeric_limits<double>::quiet_NaN();
        }
        hasSaved_[s] = false;
        saveGap_[s] = 1;
        saveAt_[s] = 1;
        ++active_;
    }

    const OrbitBatch& b_;
    const KernelSetup& k_;
    const std::atomic<bool>* const cancel_;
    int next_ = 0;
    int active_ = 0;
    int pixel_[kSlots];
    int count_[kSlots];
    double zr_[kSlots], zi_[kSlots], cr_[kSlots], ci_[kSlots];
    double savedR_[kSlots], savedI_[kSlots];
    double recentR_[kSlots][kRecent], recentI_[kSlots][kRecent];
    bool hasSaved_[kSlots];
    std::int64_t saveGap_[kSlots];
    int saveAt_[kSlots];
};

}  // namespace

bool IterateOrbitsPolar(const OrbitBatch& batch, const KernelSetup& k,
                        const std::atomic<bool>* cancel) {
    return PolarLanes(batch, k, cancel).Run();
}
