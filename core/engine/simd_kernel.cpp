// Compiled once per instruction set by Highway; the best one is chosen at run time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/engine/simd_kernel.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/engine/simd_kernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quilvane_simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The shape of the kernel per instruction set: the vectors of orbits in flight at most and at
// the start of a batch, and where the escape masks wait. With 32 registers (AVX-512), 8
// vectors keep the multipliers busy and the masks stay in mask registers until a lane has an
// event. With 16 (AVX2), 8 vectors still gain on long orbits although part of z goes to the
// stack each step (the ceiling's bare loop finds the same), but short orbits end at almost
// every step and each event looks at every vector: a batch starts on 4 and takes 8 once its
// orbits prove long. Each step's masks go to memory at once since no register is left to hold
// them.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
constexpr int kVectors = 8;
constexpr int kStartVectors = 8;
constexpr bool kMasksOnEventOnly = true;
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
constexpr int kVectors = 8;
constexpr int kStartVectors = 4;
constexpr bool kMasksOnEventOnly = false;
#else
constexpr int kVectors = 4;
constexpr int kStartVectors = 4;
constexpr bool kMasksOnEventOnly = false;
#endif
// Orbits count as long, worth more vectors, when they last this many steps on average.
constexpr int kLongOrbit = 256;
// Steps between looks at the cancel flag and at repeated values: each look stores and loads
// every lane, so deep views (where orbits run long) look less often.
constexpr int kCheckEveryShallow = 32;
constexpr int kCheckEveryDeep = 128;
constexpr int kDeepFrom = 1000;  // iterations

// Lanes hold one orbit each; a lane whose orbit ends takes the next pixel of the batch. Lane
// state lives in registers while stepping and in the arrays below at events.
template <PowerRule kRule, int kMul>
class OrbitLanes {
    using D = hn::ScalableTag<double>;
    using V = hn::Vec<D>;
    static constexpr std::size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);
    static constexpr std::size_t kSlots = kVectors * kMaxLanes;
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // A product of kMul == 0 (any exponent above 5) runs vector by vector in the inner loop.
    static constexpr bool kLongProduct = kRule == PowerRule::Multiply && kMul == 0;

  public:
    OrbitLanes(const OrbitBatch& b, const KernelSetup& k, const std::atomic<bool>* cancel)
        : b_(b),
          k_(k),
          cancel_(cancel),
          lanes_(hn::Lanes(D())),
          slots_(kVectors * lanes_),
          checkEvery_(k.iterations >= kDeepFrom ? kCheckEveryDeep : kCheckEveryShallow),
          inFlight_(kStartVectors) {}

    bool Run() {
        for (std::size_t s = 0; s < InFlightSlots() && !cancelled_; ++s) {
            Refill(s);
        }
        Narrow();
        nextLimit_ = NextLimit();
        while (active_ > 0 && !cancelled_) {
            const std::int64_t checkAt = t_ + checkEvery_;
            while (t_ < checkAt && !cancelled_) {
                if (StepInFlight<kVectors>(checkAt)) {
                    HandleEvents();
                    if (active_ == 0) {
                        return !cancelled_;
                    }
                    Narrow();
                }
            }
            if (Cancelled(cancel_)) {
                return false;
            }
            if (b_.shortcuts) {
                StopPeriodicOrbits();
                Narrow();
            }
            Widen();
        }
        return !cancelled_;
    }

  private:
    // StepLanes on the vectors in flight now.
    template <int kN>
    bool StepInFlight(std::int64_t checkAt) {
        if constexpr (kN > 1) {
            if (inFlight_ < kN) {
                return StepInFlight<kN / 2>(checkAt);
            }
        }
        return StepLanes<kN>(checkAt);
    }

    // Steps the lanes of the first kN vectors until t_ reaches checkAt or an orbit ends
    // (true). A function of its own, so that the lanes stay in registers however the rest is
    // compiled.
    template <int kN>
    HWY_NOINLINE bool StepLanes(std::int64_t checkAt) {
        const D d;
        const V four = hn::Set(d, 4.0);
        V zr[kN], zi[kN];
        Load<kN>(zr, zi);
        std::int64_t t = t_;
        // The limit bounds the loop instead of being tested every step.
        const std::int64_t limit = nextLimit_;
        const std::int64_t end = std::min(checkAt, limit);
        bool escape = false;
        while (t < end) {
            if constexpr (kLongProduct) {
                const auto any = StepLongProduct<kN>(zr, zi, four);
                if (cancelled_) {
                    break;
                }
                ++t;
                if (HWY_UNLIKELY(!hn::AllFalse(d, any))) {
                    escape = true;
                    break;
                }
            } else if constexpr (kMasksOnEventOnly) {
                hn::Mask<D> escaped[kN];
                escaped[0] = Step(zr[0], zi[0], hn::Load(d, cr_), hn::Load(d, ci_), four);
                auto any = escaped[0];
                for (int j = 1; j < kN; ++j) {
                    const std::size_t o = j * lanes_;
                    escaped[j] =
                        Step(zr[j], zi[j], hn::Load(d, cr_ + o), hn::Load(d, ci_ + o), four);
                    any = hn::Or(any, escaped[j]);
                }
                ++t;
                if (HWY_UNLIKELY(!hn::AllFalse(d, any))) {
                    for (int j = 0; j < kN; ++j) {
                        hn::Store(hn::VecFromMask(d, escaped[j]), d, escaped_ + j * lanes_);
                    }
                    escape = true;
                    break;
                }
            } else {
                // The lanes' tests go to memory at once: registers are scarce enough.
                hn::Mask<D> any = Step(zr[0], zi[0], hn::Load(d, cr_), hn::Load(d, ci_), four);
                hn::Store(hn::VecFromMask(d, any), d, escaped_);
                for (int j = 1; j < kN; ++j) {
                    const std::size_t o = j * lanes_;
                    const auto escaped =
                        Step(zr[j], zi[j], hn::Load(d, cr_ + o), hn::Load(d, ci_ + o), four);
                    hn::Store(hn::VecFromMask(d, escaped), d, escaped_ + o);
                    any = hn::Or(any, escaped);
                }
                ++t;
                if (HWY_UNLIKELY(!hn::AllFalse(d, any))) {
                    escape = true;
                    break;
                }
            }
        }
        Store<kN>(zr, zi);
        t_ = t;
        if (escape) {
            return true;
        }
        if (t == limit && !cancelled_) {
            if constexpr (kMasksOnEventOnly && !kLongProduct) {
                // The last step left no lane: its masks, all clear, were never stored.
                for (std::size_t o = 0; o < kN * lanes_; o += lanes_) {
                    hn::Store(hn::Zero(d), d, escaped_ + o);
                }
            }
            return true;
        }
        return false;
    }

    // Tests the lanes' z (the untested result of the previous step) against radius 2, then
    // takes one step z <- z^p + c exactly as PowerStep does. Testing first lets the square
    // share re² and im² with the test; an escape is thus seen one step late, and that step
    // is the first of the five that follow an escape anyway.
    HWY_INLINE hn::Mask<D> Step(V& zr, V& zi, V cr, V ci, V four) const {
        if constexpr (kRule == PowerRule::Square) {
            const V r2 = hn::Mul(zr, zr), i2 = hn::Mul(zi, zi);
            const auto escaped = hn::Gt(hn::Add(r2, i2), four);
            zi = hn::Add(hn::Mul(hn::Add(zr, zr), zi), ci);  // re + re is 2 * re exactly
            zr = hn::Add(hn::Sub(r2, i2), cr);
            return escaped;
        } else {
            const auto escaped = hn::Gt(hn::Add(hn::Mul(zr, zr), hn::Mul(zi, zi)), four);
            const V wr = zr, wi = zi;
            for (int m = 0; m < kMul; ++m) {
                const V nr = hn::Sub(hn::Mul(zr, wr), hn::Mul(zi, wi));
                zi = hn::Add(hn::Mul(zr, wi), hn::Mul(zi, wr));
                zr = nr;
            }
            zr = hn::Add(zr, cr);
            zi = hn::Add(zi, ci);
            return escaped;
        }
    }

    // Step for any number of multiplications: the vectors' products interleave (each alone is
    // one long dependent chain), the entry values wait in memory, and the cancel flag is seen
    // every kMultiplicationsPerCancelCheck multiplications. The escape masks go to memory.
    template <int kN>
    HWY_INLINE hn::Mask<D> StepLongProduct(V* zr, V* zi, V four) {
        const D d;
        hn::Mask<D> any = hn::Lt(four, four);  // none
        for (int j = 0; j < kN; ++j) {
            const std::size_t o = j * lanes_;
            const auto escaped =
                hn::Gt(hn::Add(hn::Mul(zr[j], zr[j]), hn::Mul(zi[j], zi[j])), four);
            hn::Store(hn::VecFromMask(d, escaped), d, escaped_ + o);
            any = hn::Or(any, escaped);
            hn::Store(zr[j], d, wr_ + o);
            hn::Store(zi[j], d, wi_ + o);
        }
        const int multiplications = k_.multiplications;
        for (int m = 0; m < multiplications;) {
            const int end = m + std::min(multiplications - m, kMultiplicationsPerCancelCheck);
            for (; m < end; ++m) {
                for (int j = 0; j < kN; ++j) {
                    const std::size_t o = j * lanes_;
                    const V wr = hn::Load(d, wr_ + o), wi = hn::Load(d, wi_ + o);
                    const V nr = hn::Sub(hn::Mul(zr[j], wr), hn::Mul(zi[j], wi));
                    zi[j] = hn::Add(hn::Mul(zr[j], wi), hn::Mul(zi[j], wr));
                    zr[j] = nr;
                }
            }
            if (m < multiplications && Cancelled(cancel_)) {
                cancelled_ = true;
                return any;
            }
        }
        for (int j = 0; j < kN; ++j) {
            const std::size_t o = j * lanes_;
            zr[j] = hn::Add(zr[j], hn::Load(d, cr_ + o));
            zi[j] = hn::Add(zi[j], hn::Load(d, ci_ + o));
        }
        return any;
    }

    template <int kN>
    void Load(V* zr, V* zi) const {
        const D d;
        for (int j = 0; j < kN; ++j) {
            zr[j] = hn::Load(d, zr_ + j * lanes_);
            zi[j] = hn::Load(d, zi_ + j * lanes_);
        }
    }

    template <int kN>
    void Store(const V* zr, const V* zi) {
        const D d;
        for (int j = 0; j < kN; ++j) {
            hn::Store(zr[j], d, zr_ + j * lanes_);
            hn::Store(zi[j], d, zi_ + j * lanes_);
        }
    }

    // Ends the orbits that left the radius or reached the limit by step t_, refills lanes.
    HWY_NOINLINE void HandleEvents() {
        const D d;
        const bool atLimit = t_ == nextLimit_;
        for (std::size_t o = 0; o < InFlightSlots(); o += lanes_) {
            if (!atLimit && hn::AllTrue(d, hn::Not(hn::MaskFromVec(hn::Load(d, escaped_ + o))))) {
                continue;  // most vectors have no event
            }
            for (std::size_t s = o; s < o + lanes_; ++s) {
                if (pixel_[s] < 0) {
                    continue;
                }
                const std::int64_t steps = t_ - start_[s];
                if (std::signbit(escaped_[s])) {  // a set mask lane is all ones
                    FinishEscaped(s, static_cast<int>(steps));
                } else if (steps == k_.iterations) {  // the limit, whatever its test says
                    Finish(s, k_.iterations, zr_[s], zi_[s]);
                } else {
                    continue;
                }
                if (cancelled_) {
                    return;
                }
                Refill(s);
            }
        }
        nextLimit_ = NextLimit();
    }

    // The orbit left the radius at step steps - 1; z is already one step further.
    void FinishEscaped(std::size_t s, int steps) {
        const int left = steps - 1;
        if (b_.finalRe == nullptr && b_.shortcuts) {
            // Without a final value the count is known: five more steps, or the limit.
            const std::int64_t count =
                std::min<std::int64_t>(std::int64_t{left} + 4, k_.iterations);
            Finish(s, static_cast<int>(count), 0, 0);
        } else {
            double re = zr_[s], im = zi_[s];
            const int count =
                FinishEscapedOrbit<kRule>(re, im, cr_[s], ci_[s], steps, 2, k_, cancel_);
            if (count == -2) {
                cancelled_ = true;
                return;
            }
            Finish(s, count, re, im);
        }
    }

    // An orbit that comes back exactly to an earlier value repeats forever without leaving
    // the radius, so it ends as inside just as running it to the limit would. Values are
    // saved at doubling distances per lane, so cycles of any length are found.
    HWY_NOINLINE void StopPeriodicOrbits() {
        const D d;
        const hn::RebindToUnsigned<D> du;
        const V now = hn::Set(d, static_cast<double>(t_));
        bool any = false;
        std::uint8_t bits[kVectors][8] = {};
        for (int j = 0; j < inFlight_; ++j) {
            const std::size_t o = j * lanes_;
            const V zr = hn::Load(d, zr_ + o), zi = hn::Load(d, zi_ + o);
            const V sr = hn::Load(d, savedR_ + o), si = hn::Load(d, savedI_ + o);
            const auto same = hn::And(hn::Eq(hn::BitCast(du, zr), hn::BitCast(du, sr)),
                                      hn::Eq(hn::BitCast(du, zi), hn::BitCast(du, si)));
            if (!hn::AllFalse(du, same)) {
                hn::StoreMaskBits(du, same, bits[j]);
                any = true;
            }
            const V at = hn::Load(d, saveAt_ + o), gap = hn::Load(d, saveGap_ + o);
            const auto save = hn::Ge(now, at);
            hn::Store(hn::IfThenElse(save, zr, sr), d, savedR_ + o);
            hn::Store(hn::IfThenElse(save, zi, si), d, savedI_ + o);
            const V wider = hn::IfThenElse(save, hn::Add(gap, gap), gap);
            hn::Store(wider, d, saveGap_ + o);
            hn::Store(hn::IfThenElse(save, hn::Add(now, wider), at), d, saveAt_ + o);
        }
        if (!any) {
            return;
        }
        for (int j = 0; j < inFlight_; ++j) {
            for (std::size_t l = 0; l < lanes_; ++l) {
                const std::size_t s = j * lanes_ + l;
                if (pixel_[s] >= 0 && ((bits[j][l / 8] >> (l % 8)) & 1)) {
                    Finish(s, k_.iterations, zr_[s], zi_[s]);
                    Refill(s);
                    if (cancelled_) {
                        return;
                    }
                }
            }
        }
        nextLimit_ = NextLimit();
    }

    void Finish(std::size_t s, int count, double re, double im) {
        const int p = pixel_[s];
        b_.counts[p] = count;
        if (b_.finalRe != nullptr) {
            b_.finalRe[p] = re;
            b_.finalIm[p] = im;
        }
        pixel_[s] = -1;
        limitAt_[s] = kNever;
        --active_;
        ++ended_;
    }

    // Gives the lane the next pixel, its first step taken: a lane's z is always the untested
    // result of a step.
    void Refill(std::size_t s) {
        while (next_ < b_.count && k_.iterations == 1) {
            // One step is the whole orbit: it ends at the limit, whatever the step gives.
            double re = b_.startRe[next_], im = b_.startIm[next_];
            if (!PowerStep<kRule>(re, im, k_, cancel_)) {
                cancelled_ = true;
                return;
            }
            pixel_[s] = next_++;
            ++active_;
            Finish(s, 1, re + b_.cRe[pixel_[s]], im + b_.cIm[pixel_[s]]);
        }
        if (next_ >= b_.count) {
            Idle(s);
            return;
        }
        const int p = next_;
        double re = b_.startRe[p], im = b_.startIm[p];
        if (!PowerStep<kRule>(re, im, k_, cancel_)) {
            cancelled_ = true;
            return;
        }
        ++next_;
        pixel_[s] = p;
        start_[s] = t_ - 1;
        limitAt_[s] = start_[s] + k_.iterations;
        cr_[s] = b_.cRe[p];
        ci_[s] = b_.cIm[p];
        zr_[s] = re + cr_[s];
        zi_[s] = im + ci_[s];
        // Nothing to compare with until the next look saves a value of this orbit (a NaN
        // orbit matching it never leaves the radius either).
        savedR_[s] = savedI_[s] = std::numeric_limits<double>::quiet_NaN();
        saveGap_[s] = checkEvery_;
        saveAt_[s] = static_cast<double>(t_);
        ++active_;
    }

    // An idle lane stays at 0 and never saves it.
    void Idle(std::size_t s) {
        pixel_[s] = -1;
        limitAt_[s] = kNever;
        zr_[s] = zi_[s] = cr_[s] = ci_[s] = 0;
        savedR_[s] = savedI_[s] = std::numeric_limits<double>::quiet_NaN();
        saveAt_[s] = std::numeric_limits<double>::infinity();
        saveGap_[s] = checkEvery_;
    }

    std::size_t InFlightSlots() const { return static_cast<std::size_t>(inFlight_) * lanes_; }

    // At a look: all the vectors, with pixels for their lanes, when fewer orbits ended since
    // the last look than long ones would.
    void Widen() {
        const int ended = ended_ - endedAtLook_;
        endedAtLook_ = ended_;
        if (inFlight_ == kVectors || next_ >= b_.count || cancelled_ ||
            static_cast<std::size_t>(ended) * kLongOrbit >= InFlightSlots() * checkEvery_) {
            return;
        }
        const std::size_t from = InFlightSlots();
        inFlight_ = kVectors;
        for (std::size_t s = from; s < InFlightSlots() && !cancelled_; ++s) {
            Refill(s);
        }
        nextLimit_ = NextLimit();
    }

    // Once no pixel is left to start, the orbits still running move into the first vectors
    // and only those are stepped: the last long orbits of a batch would otherwise carry every
    // idle lane with them. A lane's orbit does not depend on the lane it runs in.
    void Narrow() {
        if (next_ < b_.count || cancelled_) {
            return;
        }
        for (;;) {
            const std::size_t half = static_cast<std::size_t>(inFlight_ / 2) * lanes_;
            if (half == 0 || static_cast<std::size_t>(active_) > half) {
                return;
            }
            std::size_t from = half;
            for (std::size_t s = 0; s < half; ++s) {
                if (pixel_[s] >= 0) {
                    continue;
                }
                while (from < InFlightSlots() && pixel_[from] < 0) {
                    ++from;
                }
                if (from == InFlightSlots()) {
                    break;
                }
                Move(from, s);
            }
            inFlight_ /= 2;
        }
    }

    void Move(std::size_t from, std::size_t to) {
        pixel_[to] = pixel_[from];
        start_[to] = start_[from];
        limitAt_[to] = limitAt_[from];
        zr_[to] = zr_[from];
        zi_[to] = zi_[from];
        cr_[to] = cr_[from];
        ci_[to] = ci_[from];
        savedR_[to] = savedR_[from];
        savedI_[to] = savedI_[from];
        saveAt_[to] = saveAt_[from];
        saveGap_[to] = saveGap_[from];
        Idle(from);
    }

    // The first step at which a lane reaches the limit; idle lanes never do. No branch per
    // lane: on a shallow view this runs at almost every event.
    std::int64_t NextLimit() const {
        std::int64_t limit = kNever;
        for (std::size_t s = 0; s < InFlightSlots(); ++s) {
            limit = std::min(limit, limitAt_[s]);
        }
        return limit;
    }

    const OrbitBatch& b_;
    const KernelSetup& k_;
    const std::atomic<bool>* const cancel_;
    const std::size_t lanes_;
    const std::size_t slots_;
    const int checkEvery_;
    bool cancelled_ = false;
    int inFlight_;  // the vectors stepped; the lanes of the others are idle
    int next_ = 0;
    int active_ = 0;
    int ended_ = 0;        // orbits finished
    int endedAtLook_ = 0;  // ended_ at the last look
    std::int64_t t_ = 0;   // steps taken by the lanes since the batch began
    std::int64_t nextLimit_ = kNever;
    int pixel_[kSlots];
    std::int64_t start_[kSlots];
    std::int64_t limitAt_[kSlots];
    HWY_ALIGN double zr_[kSlots];
    HWY_ALIGN double zi_[kSlots];
    HWY_ALIGN double cr_[kSlots];
    HWY_ALIGN double ci_[kSlots];
    HWY_ALIGN double savedR_[kSlots];
    HWY_ALIGN double savedI_[kSlots];
    HWY_ALIGN double saveAt_[kSlots];
    HWY_ALIGN double saveGap_[kSlots];
    HWY_ALIGN double escaped_[kSlots];
    HWY_ALIGN double wr_[kLongProduct ? kSlots : 1];
    HWY_ALIGN double wi_[kLongProduct ? kSlots : 1];
};

bool IterateOrbitsTarget(const OrbitBatch& b, const KernelSetup& k,
                         const std::atomic<bool>* cancel) {
    if (k.rule == PowerRule::Square) {
        return OrbitLanes<PowerRule::Square, 0>(b, k, cancel).Run();
    }
    switch (k.multiplications) {
        case 2:
            return OrbitLanes<PowerRule::Multiply, 2>(b, k, cancel).Run();
        case 3:
            return OrbitLanes<PowerRule::Multiply, 3>(b, k, cancel).Run();
        case 4:
            return OrbitLanes<PowerRule::Multiply, 4>(b, k, cancel).Run();
        default:
            return OrbitLanes<PowerRule::Multiply, 0>(b, k, cancel).Run();
    }
}

const char* TargetNameHere() {
    return hwy::TargetName(HWY_TARGET);
}

}  // namespace HWY_NAMESPACE
}  // namespace quilvane_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quilvane_simd {
HWY_EXPORT(IterateOrbitsTarget);
HWY_EXPORT(TargetNameHere);
}  // namespace quilvane_simd

namespace {
std::atomic<KernelPath> kernelPath{KernelPath::VectorWithShortcuts};
}  // namespace

void SetKernelPath(KernelPath path) {
    kernelPath = path;
}
KernelPath CurrentKernelPath() {
    return kernelPath;
}

bool IterateOrbitsBatch(const OrbitBatch& batch, const KernelSetup& k,
                        const std::atomic<bool>* cancel) {
    if (k.iterations <= 0) {
        for (int p = 0; p < batch.count; ++p) {
            batch.counts[p] = 0;
            if (batch.finalRe != nullptr) {
                batch.finalRe[p] = batch.startRe[p];
                batch.finalIm[p] = batch.startIm[p];
            }
        }
        if (batch.touchedAxis != nullptr && k.rule == PowerRule::Polar) {
            std::fill(batch.touchedAxis, batch.touchedAxis + batch.count, std::uint8_t{0});
        }
        return true;
    }
    std::fill(batch.counts, batch.counts + batch.count, -2);
    if (k.rule == PowerRule::Polar) {
        return IterateOrbitsPolar(batch, k, cancel);
    }
    return HWY_DYNAMIC_DISPATCH(quilvane_simd::IterateOrbitsTarget)(batch, k, cancel);
}

const char* VectorKernelTarget() {
    return HWY_DYNAMIC_DISPATCH(quilvane_simd::TargetNameHere)();
}

std::vector<std::int64_t> VectorKernelTargetsHere() {
    std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    std::sort(targets.begin(), targets.end());  // a smaller bit is a better target
    return targets;
}

void ForceVectorKernelTarget(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
}
#endif
