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
// Independent vectors in flight: one step's chain of products and gathers is long, and two
// keep the units busy while each waits.
constexpr int kGroups = 2;

using D = hn::CappedTag<double, kMaxDeepLanes / kGroups>;
using DI = hn::RebindToSigned<D>;
using V = decltype(hn::Zero(D()));
using VI = decltype(hn::Zero(DI()));
using M = decltype(hn::FirstN(D(), 0));

int LaneCountHere() {
    return static_cast<int>(kGroups * hn::Lanes(D()));
}

// One vector of lanes: its state in registers, and the reference value at m.
struct Group {
    V zr, zi, cr, ci, Zr, Zi, fr, fi;
    VI m, end, i;
    M active;
};

bool RunLanesHere(const DeepLaneOrbits& o, DeepLaneState& s, const std::atomic<bool>* cancel) {
    const D d;
    const DI di;
    const std::size_t n = hn::Lanes(d);
    static_assert(DeepLaneOrbits::kWidth == 4);
    const double* values = o.values;
    auto gather = [&](int field, VI at) {
        return hn::GatherIndex(d, values + field, hn::ShiftLeft<2>(at));
    };
    Group g[kGroups];
    for (int k = 0; k < kGroups; ++k) {
        const std::size_t at = k * n;
        g[k].zr = hn::Load(d, s.zRe + at);
        g[k].zi = hn::Load(d, s.zIm + at);
        g[k].cr = hn::Load(d, s.cRe + at);
        g[k].ci = hn::Load(d, s.cIm + at);
        g[k].m = hn::Load(di, s.m + at);
        g[k].end = hn::Load(di, s.end + at);
        g[k].i = hn::Load(di, s.i + at);
        g[k].active = hn::RebindMask(d, hn::MaskFromVec(hn::Load(di, s.active + at)));
        g[k].Zr = gather(DeepLaneOrbits::kRe, g[k].m);
        g[k].Zi = gather(DeepLaneOrbits::kIm, g[k].m);
        g[k].fr = g[k].zr;
        g[k].fi = g[k].zi;
    }
    const V two = hn::Set(d, 2.0), four = hn::Set(d, 4.0), zero = hn::Zero(d);
    const VI one = hn::Set(di, 1), limit = hn::Set(di, o.iterations);
    const VI shortest = hn::Set(di, o.shortestRun - 1);  // a run fits when more steps are left
    const VI rebaseStart = hn::Set(di, o.rebaseStart), rebaseEnd = hn::Set(di, o.rebaseEnd);
    // Every lane's state out, with the events of each group.
    auto leave = [&](const M* events, std::int64_t kind) {
        for (int k = 0; k < kGroups; ++k) {
            const std::size_t at = k * n;
            hn::Store(g[k].zr, d, s.zRe + at);
            hn::Store(g[k].zi, d, s.zIm + at);
            hn::Store(g[k].fr, d, s.fullRe + at);
            hn::Store(g[k].fi, d, s.fullIm + at);
            hn::Store(g[k].m, di, s.m + at);
            hn::Store(g[k].end, di, s.end + at);
            hn::Store(g[k].i, di, s.i + at);
            const VI event = events == nullptr ? hn::Zero(di)
                                               : hn::IfThenElseZero(hn::RebindMask(di, events[k]),
                                                                    hn::Set(di, kind));
            hn::Store(event, di, s.event + at);
        }
    };
    // What the scalar pass would do other than a plain step: the reference ends, or an
    // approximation may start.
    auto needsPass = [&](const Group& l) {
        const V radius = gather(DeepLaneOrbits::kRunRadius, l.m);
        const V size = hn::Add(hn::Abs(l.zr), hn::Abs(l.zi));
        const M ends = hn::RebindMask(d, hn::Gt(hn::Add(l.m, hn::Set(di, 2)), l.end));
        const M room = hn::RebindMask(d, hn::Gt(hn::Sub(limit, l.i), shortest));
        return hn::And(l.active, hn::Or(ends, hn::And(hn::Lt(size, radius), room)));
    };
    // One plain step: (2 Z + z) z + c, as DeltaStep and the sum after it, then the tests of the
    // scalar pass in its order; the lanes that escaped or reached the limit.
    auto step = [&](Group& l) {
        const V u = hn::Add(hn::Mul(two, l.Zr), l.zr), v = hn::Add(hn::Mul(two, l.Zi), l.zi);
        const V nr = hn::Add(hn::Sub(hn::Mul(u, l.zr), hn::Mul(v, l.zi)), l.cr);
        const V ni = hn::Add(hn::Add(hn::Mul(u, l.zi), hn::Mul(v, l.zr)), l.ci);
        const VI next = hn::Add(l.m, one);
        const V Zr1 = gather(DeepLaneOrbits::kRe, next), Zi1 = gather(DeepLaneOrbits::kIm, next);
        l.fr = hn::Add(Zr1, nr);
        l.fi = hn::Add(Zi1, ni);
        const V fullNorm = hn::Add(hn::Mul(l.fr, l.fr), hn::Mul(l.fi, l.fi));
        const VI count = hn::Add(l.i, one);
        const M done = hn::And(
            l.active,
            hn::Or(hn::Gt(fullNorm, four), hn::RebindMask(d, hn::Gt(hn::Add(count, one), limit))));
        const M rebase = hn::Lt(fullNorm, hn::Add(hn::Mul(nr, nr), hn::Mul(ni, ni)));
        const auto rebaseI = hn::RebindMask(di, rebase);
        const auto activeI = hn::RebindMask(di, l.active);
        l.zr = hn::IfThenElse(l.active, hn::IfThenElse(rebase, l.fr, nr), l.zr);
        l.zi = hn::IfThenElse(l.active, hn::IfThenElse(rebase, l.fi, ni), l.zi);
        l.m = hn::IfThenElse(activeI, hn::IfThenElse(rebaseI, rebaseStart, next), l.m);
        l.end = hn::IfThenElse(activeI, hn::IfThenElse(rebaseI, rebaseEnd, l.end), l.end);
        l.i = hn::IfThenElse(activeI, count, l.i);
        // The rebasing orbit starts at 0.
        l.Zr = hn::IfThenElse(l.active, hn::IfThenElse(rebase, zero, Zr1), l.Zr);
        l.Zi = hn::IfThenElse(l.active, hn::IfThenElse(rebase, zero, Zi1), l.Zi);
        return done;
    };
    for (int pass = 1;; ++pass) {
        if (pass % kCancelEvery == 0 && cancel != nullptr &&
            cancel->load(std::memory_order_relaxed)) {
            leave(nullptr, 0);
            return false;
        }
        M events[kGroups];
        bool any = false;
        for (int k = 0; k < kGroups; ++k) {
            events[k] = needsPass(g[k]);
            any = any || !hn::AllFalse(d, events[k]);
        }
        if (any) {
            leave(events, DeepLaneState::kPass);
            return true;
        }
        for (int k = 0; k < kGroups; ++k) {
            events[k] = step(g[k]);
            any = any || !hn::AllFalse(d, events[k]);
        }
        if (any) {
            leave(events, DeepLaneState::kDone);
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
