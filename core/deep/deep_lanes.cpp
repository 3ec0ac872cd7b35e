// Compiled once per instruction set by Highway; the best one is chosen at run time.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/deep/deep_lanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/deep/deep_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quilvane_deep_lanes {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Vector steps between looks at the cancel flag.
constexpr int kCancelEvery = 1024;

int LaneCountHere() {
    return static_cast<int>(hn::Lanes(hn::CappedTag<double, kMaxDeepLanes>()));
}

bool RunLanesHere(const DeepLaneOrbits& o, DeepLaneState& s, const std::atomic<bool>* cancel) {
    const hn::CappedTag<double, kMaxDeepLanes> d;
    const hn::RebindToSigned<decltype(d)> di;
    auto zr = hn::Load(d, s.zRe), zi = hn::Load(d, s.zIm);
    const auto cr = hn::Load(d, s.cRe), ci = hn::Load(d, s.cIm);
    auto m = hn::Load(di, s.m), end = hn::Load(di, s.end), i = hn::Load(di, s.i);
    const auto active = hn::RebindMask(d, hn::MaskFromVec(hn::Load(di, s.active)));
    const auto activeI = hn::MaskFromVec(hn::Load(di, s.active));
    const auto two = hn::Set(d, 2.0), four = hn::Set(d, 4.0);
    const auto one = hn::Set(di, 1), limit = hn::Set(di, o.iterations);
    const auto rebaseStart = hn::Set(di, o.rebaseStart), rebaseEnd = hn::Set(di, o.rebaseEnd);
    auto store = [&](decltype(hn::Zero(d)) fr, decltype(hn::Zero(d)) fi) {
        hn::Store(zr, d, s.zRe);
        hn::Store(zi, d, s.zIm);
        hn::Store(fr, d, s.fullRe);
        hn::Store(fi, d, s.fullIm);
        hn::Store(m, di, s.m);
        hn::Store(end, di, s.end);
        hn::Store(i, di, s.i);
    };
    const double* values = o.values;
    auto gather = [&](int field, decltype(m) at) {
        return hn::GatherIndex(d, values + field, hn::ShiftLeft<2>(at));
    };
    static_assert(DeepLaneOrbits::kWidth == 4);
    // The reference value at m: gathered on entry, then the one the last step went to.
    auto Zr = gather(DeepLaneOrbits::kRe, m), Zi = gather(DeepLaneOrbits::kIm, m);
    const auto zero = hn::Zero(d);
    for (int pass = 1;; ++pass) {
        if (pass % kCancelEvery == 0 && cancel != nullptr &&
            cancel->load(std::memory_order_relaxed)) {
            store(zr, zi);
            return false;
        }
        // What the scalar pass would do other than a plain step: the reference ends, or an
        // approximation may start.
        const auto radius = gather(DeepLaneOrbits::kRunRadius, m);
        const auto size = hn::Add(hn::Abs(zr), hn::Abs(zi));
        const auto ends =
            hn::RebindMask(d, hn::Gt(hn::Add(m, hn::Set(di, 2)), end));       // m + 1 >= end
        const auto room = hn::RebindMask(d, hn::Gt(hn::Sub(limit, i), one));  // 2 steps or more
        const auto pass1 = hn::And(active, hn::Or(ends, hn::And(hn::Lt(size, radius), room)));
        if (!hn::AllFalse(d, pass1)) {
            store(zr, zi);
            hn::Store(
                hn::IfThenElseZero(hn::RebindMask(di, pass1), hn::Set(di, DeepLaneState::kPass)),
                di, s.event);
            return true;
        }
        // (2 Z + z) z + c, as DeltaStep and the sum after it.
        const auto u = hn::Add(hn::Mul(two, Zr), zr), v = hn::Add(hn::Mul(two, Zi), zi);
        const auto nr = hn::Add(hn::Sub(hn::Mul(u, zr), hn::Mul(v, zi)), cr);
        const auto ni = hn::Add(hn::Add(hn::Mul(u, zi), hn::Mul(v, zr)), ci);
        const auto next = hn::Add(m, one);
        const auto Zr1 = gather(DeepLaneOrbits::kRe, next), Zi1 = gather(DeepLaneOrbits::kIm, next);
        const auto fr = hn::Add(Zr1, nr);
        const auto fi = hn::Add(Zi1, ni);
        const auto fullNorm = hn::Add(hn::Mul(fr, fr), hn::Mul(fi, fi));
        const auto count = hn::Add(i, one);
        const auto done = hn::And(
            active,
            hn::Or(hn::Gt(fullNorm, four), hn::RebindMask(d, hn::Gt(hn::Add(count, one), limit))));
        const auto rebase = hn::Lt(fullNorm, hn::Add(hn::Mul(nr, nr), hn::Mul(ni, ni)));
        const auto rebaseI = hn::RebindMask(di, rebase);
        zr = hn::IfThenElse(active, hn::IfThenElse(rebase, fr, nr), zr);
        zi = hn::IfThenElse(active, hn::IfThenElse(rebase, fi, ni), zi);
        m = hn::IfThenElse(activeI, hn::IfThenElse(rebaseI, rebaseStart, next), m);
        end = hn::IfThenElse(activeI, hn::IfThenElse(rebaseI, rebaseEnd, end), end);
        i = hn::IfThenElse(activeI, count, i);
        // The rebasing orbit starts at 0.
        Zr = hn::IfThenElse(active, hn::IfThenElse(rebase, zero, Zr1), Zr);
        Zi = hn::IfThenElse(active, hn::IfThenElse(rebase, zero, Zi1), Zi);
        if (!hn::AllFalse(d, done)) {
            store(fr, fi);
            hn::Store(
                hn::IfThenElseZero(hn::RebindMask(di, done), hn::Set(di, DeepLaneState::kDone)), di,
                s.event);
            return true;
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace quilvane_deep_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quilvane_deep_lanes {
HWY_EXPORT(LaneCountHere);
HWY_EXPORT(RunLanesHere);
}  // namespace quilvane_deep_lanes

int DeepLaneCount() {
    return HWY_DYNAMIC_DISPATCH(quilvane_deep_lanes::LaneCountHere)();
}

bool RunDeepLanes(const DeepLaneOrbits& orbits, DeepLaneState& state,
                  const std::atomic<bool>* cancel) {
    return HWY_DYNAMIC_DISPATCH(quilvane_deep_lanes::RunLanesHere)(orbits, state, cancel);
}
#endif
