// Orbits of fractional exponents: the library's power, arc tangent, sine and cosine are the
// arithmetic (no vector version gives the same bits), so the speed comes from doing less and
// from overlapping: several orbits step together, phase by phase, so that one orbit's calls
// run while another's wait, and the exact shortcuts of the vector kernel apply, with one of
// their own: an orbit proven never to leave the radius stops at once.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/engine/orbit_trap.h"
#include "core/engine/simd_kernel.h"

namespace {

// Orbits in flight: four keep the processor's window full of independent calls (eight were
// a few percent slower, two no faster).
constexpr int kSlots = 4;
// The last points of an orbit, compared bit for bit with each new one and kept for the trap
// test: cycles up to this period are found.
constexpr int kTrail = 8;
static_assert(kTrail <= kLongestTrapCycle);
// The squared distance to an earlier value of the orbit below which the trap test first runs:
// farther off, its disks would rarely close.
constexpr double kNear = 1e-4;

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
        if (b_.shortcuts) {
            for (int s = 0; s < kSlots; ++s) {
                const unsigned slot = static_cast<unsigned>(count_[s]) % kTrail;
                trailRe_[s][slot] = zr_[s];
                trailIm_[s][slot] = zi_[s];
                trailModulus_[s][slot] = r[s];
                trailPower_[s][slot] = rp[s];
            }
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
            // running it to the limit would show. The trail catches the short cycles as soon
            // as they close (most orbits settle on one of period 4 or less); values saved at
            // doubling distances find longer ones. Orbits drawn into a cycle are mostly proven
            // trapped long before they repeat bit for bit.
            if (Settled(s, next, re, im)) {
                Finish(s, k_.iterations, re, im);
                Refill(s);
                return true;
            }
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

    // Whether z_next repeats the saved value or one of the trail's bit for bit, or a trap
    // test proves the orbit inside: the test for the period whose last point z_next came
    // closest to, when close. One pass over the trail serves both: a repeat is at distance 0.
    bool Settled(int s, int next, double re, double im) {
        if (std::isnan(re) || std::isnan(im)) {
            return true;  // NaN stays NaN from the next step on, never leaving the radius
        }
        if (hasSaved_[s] && SameBits(re, savedR_[s]) && SameBits(im, savedI_[s])) {
            return true;
        }
        // Mostly nothing is near: that is found without a chain of comparisons.
        double distance[kTrail];
        const double below = retestBelow_[s];
        bool near = false;
        for (int slot = 0; slot < kTrail; ++slot) {
            const double dr = re - trailRe_[s][slot], di = im - trailIm_[s][slot];
            distance[slot] = dr * dr + di * di;
            near |= (distance[slot] < below) | (distance[slot] == 0);
        }
        if (!near) {
            return false;
        }
        int nearestSlot = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (int slot = 0; slot < kTrail; ++slot) {
            if (distance[slot] < nearest) {
                nearest = distance[slot];
                nearestSlot = slot;
            }
        }
        if (nearest == 0) {
            for (int slot = 0; slot < kTrail; ++slot) {
                if (SameBits(re, trailRe_[s][slot]) && SameBits(im, trailIm_[s][slot])) {
                    return true;
                }
            }
            if (!(nearest < retestBelow_[s])) {
                return false;
            }
        }
        const int period = (static_cast<unsigned>(next - nearestSlot) - 1) % kTrail + 1;
        StepPoint cycle[kTrail];
        for (int j = 0; j < period; ++j) {
            const unsigned slot = static_cast<unsigned>(next - period + j) % kTrail;
            cycle[j] = StepPoint{trailRe_[s][slot], trailIm_[s][slot], trailModulus_[s][slot],
                                 trailPower_[s][slot]};
        }
        if (TrappedNearCycle(cycle, period, re, im, cr_[s], ci_[s], k_.exponent)) {
            return true;
        }
        // The disks shrink with the distance: the next try only once it has halved.
        retestBelow_[s] = nearest / 4;
        return false;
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
            count_[s] = 0;  // idle lanes still step, and record where count_ says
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
        retestBelow_[s] = kNear;
        // NaN is never near, and never equals a value of the orbit.
        std::fill(trailRe_[s], trailRe_[s] + kTrail, std::numeric_limits<double>::quiet_NaN());
        std::fill(trailIm_[s], trailIm_[s] + kTrail, std::numeric_limits<double>::quiet_NaN());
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
    double retestBelow_[kSlots];  // squared distance below which the trap test runs again
    // z_i at slot i % kTrail with its modulus and power, written as z_i is stepped.
    double trailRe_[kSlots][kTrail], trailIm_[kSlots][kTrail];
    double trailModulus_[kSlots][kTrail], trailPower_[kSlots][kTrail];
    bool hasSaved_[kSlots];
    std::int64_t saveGap_[kSlots];
    int saveAt_[kSlots];
};

}  // namespace

bool IterateOrbitsPolar(const OrbitBatch& batch, const KernelSetup& k,
                        const std::atomic<bool>* cancel) {
    return PolarLanes(batch, k, cancel).Run();
}
