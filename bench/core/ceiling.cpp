// Compiled once per instruction set by Highway, like the kernel; the best one runs.
#include "bench/core/ceiling.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bench/core/ceiling.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quilvane_ceiling {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// One step z <- z^2 + c with the test of the z it starts from.
HWY_INLINE hn::Mask<D> Step(V& zr, V& zi, V cr, V ci, V four) {
    const V r2 = hn::Mul(zr, zr), i2 = hn::Mul(zi, zi);
    const auto escaped = hn::Gt(hn::Add(r2, i2), four);
    zi = hn::Add(hn::Mul(hn::Add(zr, zr), zi), ci);
    zr = hn::Add(hn::Sub(r2, i2), cr);
    return escaped;
}

template <int kVectors>
HWY_NOINLINE double Loop(std::int64_t steps) {
    const D d;
    const V four = hn::Set(d, 4.0);
    V zr[kVectors], zi[kVectors], cr[kVectors], ci[kVectors];
    for (int j = 0; j < kVectors; ++j) {
        // Points of the main cardioid: the orbits settle and never leave, nor go subnormal.
        cr[j] = hn::Add(hn::Set(d, -0.2 + 0.01 * j), hn::Mul(hn::Iota(d, 0), hn::Set(d, 1e-3)));
        ci[j] = hn::Set(d, 0.1);
        zr[j] = cr[j];
        zi[j] = ci[j];
    }
    std::int64_t t = 0;
    for (; t < steps; ++t) {
        auto any = Step(zr[0], zi[0], cr[0], ci[0], four);
        for (int j = 1; j < kVectors; ++j) {
            any = hn::Or(any, Step(zr[j], zi[j], cr[j], ci[j], four));
        }
        if (HWY_UNLIKELY(!hn::AllFalse(d, any))) {
            break;
        }
    }
    // The orbits' values go somewhere, so that no step can be left out.
    V sum = hn::Zero(d);
    for (int j = 0; j < kVectors; ++j) {
        sum = hn::Add(sum, hn::Add(zr[j], zi[j]));
    }
    volatile double sink = hn::GetLane(sum);
    (void)sink;
    return static_cast<double>(t) * kVectors * static_cast<double>(hn::Lanes(d));
}

double LoopHere(int vectors, std::int64_t steps) {
    switch (vectors) {
        case 4:
            return Loop<4>(steps);
        case 6:
            return Loop<6>(steps);

        default:
            return Loop<8>(steps);
    }
}

int LanesHere() {
    return static_cast<int>(hn::Lanes(hn::ScalableTag<double>()));
}

const char* NameHere() {
    return hwy::TargetName(HWY_TARGET);
}

}  // namespace HWY_NAMESPACE
}  // namespace quilvane_ceiling
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quilvane_ceiling {
HWY_EXPORT(LoopHere);
HWY_EXPORT(LanesHere);
HWY_EXPORT(NameHere);
}  // namespace quilvane_ceiling

double CeilingLoop(int vectors, std::int64_t steps) {
    return HWY_DYNAMIC_DISPATCH(quilvane_ceiling::LoopHere)(vectors, steps);
}
int CeilingLanes() {
    return HWY_DYNAMIC_DISPATCH(quilvane_ceiling::LanesHere)();
}
const char* CeilingTarget() {
    return HWY_DYNAMIC_DISPATCH(quilvane_ceiling::NameHere)();
}
#endif
