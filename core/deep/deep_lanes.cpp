// Compiled once per instruction set by Highway; the best one is chosen at run time.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include "core/deep/deep_lanes.h"

#ifndef QUILVANE_DEEP_LANES_SCALAR
#define QUILVANE_DEEP_LANES_SCALAR
namespace quilvane_deep_lanes {

// One lane as a scalar pass holds it.
struct Lane {
    deep::Complex<double> z, c, full;
    std::int64_t m, i;
};

// The lane's passes other than plain steps, as the scalar pass takes them, until its next pass
// is a plain step (false) or its orbit is done (true). Compiled once, outside the targets: the
// same code for every one.
bool ScalarPasses(const DeepLaneOrbits& o, Lane& l);

}  // namespace quilvane_deep_lanes
#endif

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
constexpr int kGroupLanes = kMaxDeepLanes / kGroups;

using D = hn::CappedTag<double, kGroupLanes>;
using DI = hn::RebindToSigned<D>;
using V = decltype(hn::Zero(D()));
using VI = decltype(hn::Zero(DI()));
using M = decltype(hn::FirstN(D(), 0));

int LaneCountHere() {
    return static_cast<int>(kGroups * hn::Lanes(D()));
}

// One vector of lanes: its state in registers, and what the reference holds at m (the value
// and the radius) and at m + 1, gathered a step ahead so that no gather waits on the
// step before it.
struct Group {
    V zr, zi, cr, ci, Zr, Zi, R, Zr1, Zi1, R1;
    VI m, i;  // the orbit m is on (and so where it ends) follows from m
    M active;
};

bool RunLanesHere(const DeepLaneOrbits& o, DeepLaneState& s, const std::atomic<bool>* cancel) {
    const D d;
    const DI di;
    const std::size_t n = hn::Lanes(d);
    static_assert(DeepLaneOrbits::kWidth == 4);
    const double* values = o.values;
    // The value and radius at each lane's index. A vector gather of doubles costs more than the
    // loads it stands for on the processors measured; where four values of an index make one
    // vector, or half of one, each lane's index is loaded whole and the lanes transposed.
    auto gather = [&](VI at, V& re, V& im, V& radius) {
        alignas(64) std::int64_t index[kGroupLanes];
        hn::Store(at, di, index);
        auto slot = [&](std::size_t j) { return values + index[j] * DeepLaneOrbits::kWidth; };
#if HWY_TARGET != HWY_SCALAR
        constexpr std::size_t kLanes = hn::MaxLanes(D());
#else
        constexpr std::size_t kLanes = 1;
#endif
        if constexpr (kLanes == 4 || kLanes == 8) {
#if HWY_TARGET != HWY_SCALAR
            V q[4];
            if constexpr (kLanes == 4) {
                // One vector an index: interleaved in pairs within halves, then the halves put
                // together.
                for (std::size_t k = 0; k < 4; ++k) {
                    q[k] = hn::LoadU(d, slot(k));
                }
                const V reR01 = hn::InterleaveLower(d, q[0], q[1]);
                const V reR23 = hn::InterleaveLower(d, q[2], q[3]);
                const V im01 = hn::InterleaveUpper(d, q[0], q[1]);
                const V im23 = hn::InterleaveUpper(d, q[2], q[3]);
                re = hn::ConcatLowerLower(d, reR23, reR01);
                radius = hn::ConcatUpperUpper(d, reR23, reR01);
                im = hn::ConcatLowerLower(d, im23, im01);
            } else {
                // Two indices a vector, then their even and odd values twice.
                const hn::Half<D> half;
                for (std::size_t k = 0; k < 4; ++k) {
                    q[k] = hn::Combine(d, hn::LoadU(half, slot(2 * k + 1)),
                                       hn::LoadU(half, slot(2 * k)));
                }
                const V even01 = hn::ConcatEven(d, q[1], q[0]);
                const V odd01 = hn::ConcatOdd(d, q[1], q[0]);
                const V even23 = hn::ConcatEven(d, q[3], q[2]);
                const V odd23 = hn::ConcatOdd(d, q[3], q[2]);
                re = hn::ConcatEven(d, even23, even01);
                radius = hn::ConcatOdd(d, even23, even01);
                im = hn::ConcatEven(d, odd23, odd01);
            }
#endif
        } else {
            alignas(64) double r[kGroupLanes], i[kGroupLanes], c[kGroupLanes];
            for (std::size_t j = 0; j < n; ++j) {
                r[j] = slot(j)[DeepLaneOrbits::kRe];
                i[j] = slot(j)[DeepLaneOrbits::kIm];
                c[j] = slot(j)[DeepLaneOrbits::kRunRadius];
            }
            re = hn::Load(d, r);
            im = hn::Load(d, i);
            radius = hn::Load(d, c);
        }
    };
    const VI one = hn::Set(di, 1), two = hn::Set(di, 2), limit = hn::Set(di, o.iterations);
    const VI shortest = hn::Set(di, deep::BlaTable<double>::kShortestRun - 1);
    const VI rebaseStart = hn::Set(di, o.rebaseStart), rebaseEnd = hn::Set(di, o.rebaseEnd);
    // Where the orbit of index m ends: the start orbit at the rebasing one's start.
    auto endOf = [&](VI m) {
        return hn::IfThenElse(hn::Lt(m, rebaseStart), rebaseStart, rebaseEnd);
    };
    // A lane rebased is at the rebasing orbit's start, whose value is 0.
    const double* first = values + o.rebaseStart * DeepLaneOrbits::kWidth;
    const V firstR = hn::Set(d, first[DeepLaneOrbits::kRunRadius]);
    const V secondRe = hn::Set(d, first[DeepLaneOrbits::kWidth + DeepLaneOrbits::kRe]);
    const V secondIm = hn::Set(d, first[DeepLaneOrbits::kWidth + DeepLaneOrbits::kIm]);
    const V secondR = hn::Set(d, first[DeepLaneOrbits::kWidth + DeepLaneOrbits::kRunRadius]);
    auto gatherAll = [&](Group& l) {
        gather(l.m, l.Zr, l.Zi, l.R);
        gather(hn::Add(l.m, one), l.Zr1, l.Zi1, l.R1);
    };
    Group g[kGroups];
    V fr[kGroups], fi[kGroups];  // the last full values, of the lanes done
    for (int k = 0; k < kGroups; ++k) {
        const std::size_t at = k * n;
        g[k].zr = hn::Load(d, s.zRe + at);
        g[k].zi = hn::Load(d, s.zIm + at);
        g[k].cr = hn::Load(d, s.cRe + at);
        g[k].ci = hn::Load(d, s.cIm + at);
        g[k].m = hn::Load(di, s.m + at);
        g[k].i = hn::Load(di, s.i + at);
        g[k].active = hn::RebindMask(d, hn::MaskFromVec(hn::Load(di, s.active + at)));
        gatherAll(g[k]);
        fr[k] = fi[k] = hn::Zero(d);
    }
    // Every lane's state out, with the lanes of each group that are done.
    auto leave = [&](const M* done) {
        for (int k = 0; k < kGroups; ++k) {
            const std::size_t at = k * n;
            hn::Store(g[k].zr, d, s.zRe + at);
            hn::Store(g[k].zi, d, s.zIm + at);
            hn::Store(fr[k], d, s.fullRe + at);
            hn::Store(fi[k], d, s.fullIm + at);
            hn::Store(g[k].m, di, s.m + at);
            hn::Store(g[k].i, di, s.i + at);
            const VI flags =
                done == nullptr ? hn::Zero(di) : hn::VecFromMask(di, hn::RebindMask(di, done[k]));
            hn::Store(flags, di, s.done + at);
        }
    };
    // The lanes whose next pass is not a plain step: the reference ends, or an approximation may
    // start.
    auto needsPass = [&](const Group& l) {
        const V size = hn::Add(hn::Abs(l.zr), hn::Abs(l.zi));
        const M ends = hn::RebindMask(d, hn::Gt(hn::Add(l.m, two), endOf(l.m)));
        const M room = hn::RebindMask(d, hn::Gt(hn::Sub(limit, l.i), shortest));
        return hn::And(l.active, hn::Or(ends, hn::And(hn::Lt(size, l.R), room)));
    };
    // The scalar passes of the lanes in `lanes`, in place; the lanes whose orbits they finished.
    // Each lane changed is blended into the vectors on its own, what it reads of the reference
    // too: the other lanes stay in registers.
    const VI iota = hn::Iota(di, 0);
    auto scalarPasses = [&](int k, M lanes) {
        Group& l = g[k];
        alignas(64) double zr[kGroupLanes], zi[kGroupLanes], cr[kGroupLanes], ci[kGroupLanes];
        alignas(64) double full[2][kGroupLanes];
        alignas(64) std::int64_t m[kGroupLanes], i[kGroupLanes];
        alignas(64) std::int64_t which[kGroupLanes];
        hn::Store(l.zr, d, zr);
        hn::Store(l.zi, d, zi);
        hn::Store(l.cr, d, cr);
        hn::Store(l.ci, d, ci);
        hn::Store(fr[k], d, full[0]);
        hn::Store(fi[k], d, full[1]);
        hn::Store(l.m, di, m);
        hn::Store(l.i, di, i);
        hn::Store(hn::VecFromMask(di, hn::RebindMask(di, lanes)), di, which);
        M done = hn::FirstN(d, 0);
        for (std::size_t j = 0; j < n; ++j) {
            if (which[j] == 0) {
                continue;
            }
            Lane lane{{zr[j], zi[j]}, {cr[j], ci[j]}, {full[0][j], full[1][j]}, m[j], i[j]};
            const bool finished = ScalarPasses(o, lane);
            const auto oneI = hn::Eq(iota, hn::Set(di, static_cast<std::int64_t>(j)));
            const M one = hn::RebindMask(d, oneI);
            auto put = [&](V& v, double value) { v = hn::IfThenElse(one, hn::Set(d, value), v); };
            put(l.zr, lane.z.re);
            put(l.zi, lane.z.im);
            put(fr[k], lane.full.re);
            put(fi[k], lane.full.im);
            l.m = hn::IfThenElse(oneI, hn::Set(di, lane.m), l.m);
            l.i = hn::IfThenElse(oneI, hn::Set(di, lane.i), l.i);
            const double* at = values + lane.m * DeepLaneOrbits::kWidth;
            const double* next = at + DeepLaneOrbits::kWidth;
            put(l.Zr, at[DeepLaneOrbits::kRe]);
            put(l.Zi, at[DeepLaneOrbits::kIm]);
            put(l.R, at[DeepLaneOrbits::kRunRadius]);
            put(l.Zr1, next[DeepLaneOrbits::kRe]);
            put(l.Zi1, next[DeepLaneOrbits::kIm]);
            put(l.R1, next[DeepLaneOrbits::kRunRadius]);
            if (finished) {
                done = hn::Or(done, one);
            }
        }
        l.active = hn::AndNot(done, l.active);
        return done;
    };
    // One plain step: (2 Z + z) z + c, as DeltaStep and the sum after it, then the tests of the
    // scalar pass in its order; the lanes that escaped or reached the limit.
    const V twice = hn::Set(d, 2.0), four = hn::Set(d, 4.0);
    auto step = [&](int k) {
        Group& l = g[k];
        // What the lane needs after this step, unless it rebases.
        V Zr2, Zi2, R2;
        gather(hn::Add(l.m, two), Zr2, Zi2, R2);
        const V u = hn::Add(hn::Mul(twice, l.Zr), l.zr), v = hn::Add(hn::Mul(twice, l.Zi), l.zi);
        const V nr = hn::Add(hn::Sub(hn::Mul(u, l.zr), hn::Mul(v, l.zi)), l.cr);
        const V ni = hn::Add(hn::Add(hn::Mul(u, l.zi), hn::Mul(v, l.zr)), l.ci);
        fr[k] = hn::Add(l.Zr1, nr);
        fi[k] = hn::Add(l.Zi1, ni);
        const V fullNorm = hn::Add(hn::Mul(fr[k], fr[k]), hn::Mul(fi[k], fi[k]));
        const VI count = hn::Add(l.i, one);
        const M done = hn::And(
            l.active,
            hn::Or(hn::Gt(fullNorm, four), hn::RebindMask(d, hn::Gt(hn::Add(count, one), limit))));
        // A lane that rebases goes to the rebasing orbit's start, and so does every idle lane:
        // it stays there, following the reference from 0, which no test of it looks at.
        const M rebase =
            hn::Or(hn::Not(l.active), hn::Lt(fullNorm, hn::Add(hn::Mul(nr, nr), hn::Mul(ni, ni))));
        const auto rebaseI = hn::RebindMask(di, rebase);
        l.zr = hn::IfThenElse(rebase, fr[k], nr);
        l.zi = hn::IfThenElse(rebase, fi[k], ni);
        l.m = hn::IfThenElse(rebaseI, rebaseStart, hn::Add(l.m, one));
        l.i = count;
        l.Zr = hn::IfThenZeroElse(rebase, l.Zr1);
        l.Zi = hn::IfThenZeroElse(rebase, l.Zi1);
        l.R = hn::IfThenElse(rebase, firstR, l.R1);
        l.Zr1 = hn::IfThenElse(rebase, secondRe, Zr2);
        l.Zi1 = hn::IfThenElse(rebase, secondIm, Zi2);
        l.R1 = hn::IfThenElse(rebase, secondR, R2);
        return done;
    };
    for (int pass = 1;; ++pass) {
        if (pass % kCancelEvery == 0 && cancel != nullptr &&
            cancel->load(std::memory_order_relaxed)) {
            leave(nullptr);
            return false;
        }
        M done[kGroups];
        bool any = false;
        for (int k = 0; k < kGroups; ++k) {
            done[k] = hn::FirstN(d, 0);
            const M passes = needsPass(g[k]);
            if (!hn::AllFalse(d, passes)) {
                done[k] = scalarPasses(k, passes);
                any = any || !hn::AllFalse(d, done[k]);
            }
        }
        if (any) {
            leave(done);
            return true;
        }
        for (int k = 0; k < kGroups; ++k) {
            done[k] = step(k);
            any = any || !hn::AllFalse(d, done[k]);
        }
        if (any) {
            leave(done);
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

bool ScalarPasses(const DeepLaneOrbits& o, Lane& l) {
    using C = deep::Complex<double>;
    using Table = deep::BlaTable<double>;
    auto at = [&](std::int64_t m) { return o.values + m * DeepLaneOrbits::kWidth; };
    auto value = [&](std::int64_t m) {
        return C{at(m)[DeepLaneOrbits::kRe], at(m)[DeepLaneOrbits::kIm]};
    };
    for (;;) {
        if (l.m + 1 >= (l.m >= o.rebaseStart ? o.rebaseEnd : o.rebaseStart)) {
            // The reference ends: on from the start of the rebasing one.
            l.z = value(l.m) + l.z;
            l.m = o.rebaseStart;
        }
        const Table* table = l.m >= o.rebaseStart ? o.rebaseTable : o.startTable;
        // Whether a run is valid, from what the lanes read of the step anyway.
        const double size = deep::Size(l.z);
        if (table == nullptr || !(size < at(l.m)[DeepLaneOrbits::kRunRadius]) ||
            o.iterations - l.i < Table::kShortestRun) {
            return false;
        }
        int steps = 1;
        const Table::Run* run =
            table->Find(std::bit_cast<Table::Start>(at(l.m)[DeepLaneOrbits::kRunStart]), size,
                        static_cast<int>(o.iterations - l.i), steps);
        if (run == nullptr) {
            return false;
        }
        l.z = table->Apply(*run, l.z, l.c);
        l.m += steps;
        l.i += steps;
        l.full = value(l.m) + l.z;
        const double norm = deep::Norm(l.full);
        if (norm > 4 || l.i >= o.iterations) {
            return true;
        }
        if (norm < deep::Norm(l.z)) {
            l.z = l.full;
            l.m = o.rebaseStart;
        }
    }
}

}  // namespace quilvane_deep_lanes

int DeepLaneCount() {
    return HWY_DYNAMIC_DISPATCH(quilvane_deep_lanes::LaneCountHere)();
}

bool RunDeepLanes(const DeepLaneOrbits& orbits, DeepLaneState& state,
                  const std::atomic<bool>* cancel) {
    return HWY_DYNAMIC_DISPATCH(quilvane_deep_lanes::RunLanesHere)(orbits, state, cancel);
}
#endif
