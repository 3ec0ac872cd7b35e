// The perturbation steps of exponent 2 in double deltas, one pixel a lane, on two of the widest
// vectors the processor has (16 lanes on AVX-512, 8 on AVX2). A lane steps exactly as the scalar
// pass (deep_render.cpp) steps: the plain steps on the lanes, the same operations in the same
// order without fused multiply-adds, and where an approximation starts (or the reference ends)
// the lane's own scalar passes in place while the other lanes wait, so a pixel's value does not
// depend on its lane, its neighbours or the target. Only a finished orbit (escaped, or at the
// limit) leaves the lanes, for the steps after escape and the lane's next pixel.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/deep/bla_table.h"

// The reference orbits, the start one (a Julia set's) followed by the rebasing one (whose first
// value is 0), by index: four doubles an index, what a step reads of it on one cache line, and
// one index more past the end (the lanes read a step ahead).
struct DeepLaneOrbits {
    enum { kRe, kIm, kRunRadius, kRunStart, kWidth = 4 };
    // re, im, Size(z) (|re| + |im|) below which an approximation may start there (0 where none
    // does), and the BlaTable<double>::Start of the runs from there, its bits in the double's.
    const double* values;
    std::int64_t rebaseStart, rebaseEnd;  // the rebasing orbit's indices [start, end)
    std::int64_t iterations;
    // The approximations along the start orbit (by its own index) and the rebasing one (by
    // index less rebaseStart); null where there are none.
    const deep::BlaTable<double>* startTable;
    const deep::BlaTable<double>* rebaseTable;
};

constexpr int kMaxDeepLanes = 16;

// Every lane's state, as the lanes leave it: before its next pass, or done.
struct DeepLaneState {
    alignas(64) double zRe[kMaxDeepLanes], zIm[kMaxDeepLanes];
    alignas(64) double cRe[kMaxDeepLanes], cIm[kMaxDeepLanes];
    alignas(64) double fullRe[kMaxDeepLanes], fullIm[kMaxDeepLanes];
    // m indexes both orbits end to end (DeepLaneOrbits): which one a lane is on follows from it.
    alignas(64) std::int64_t m[kMaxDeepLanes], i[kMaxDeepLanes];
    // All bits set: the lane holds a pixel. An idle lane must hold z = c = 0 at the rebasing
    // orbit's start: it steps with the others, rebased every step, and is never looked at.
    alignas(64) std::int64_t active[kMaxDeepLanes];
    // All bits set: escaped or at the limit after a pass; (fullRe, fullIm) and i are its end.
    alignas(64) std::int64_t done[kMaxDeepLanes];
};

// The lanes of the target chosen (at most kMaxDeepLanes).
int DeepLaneCount();

// Steps the active lanes until at least one is done; false (the state as it was before some
// pass) when the cancel flag was set. No active lane may be done on entry.
bool RunDeepLanes(const DeepLaneOrbits& orbits, DeepLaneState& state,
                  const std::atomic<bool>* cancel);
