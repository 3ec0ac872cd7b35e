// The plain perturbation steps of exponent 2 in double deltas, one pixel a lane, on two of the
// widest vectors the processor has (16 lanes on AVX-512, 8 on AVX2). A lane steps exactly as the
// scalar pass (deep_render.cpp) steps, the same operations in the same order without fused
// multiply-adds, so a pixel's value does not depend on its lane, its neighbours or the target;
// everything else a pass may do (a run of the approximation, the reference's end, escape and
// the steps after it) is left to the scalar pass, which the lanes stop for.
#pragma once

#include <atomic>
#include <cstdint>

// The reference orbits, the start one (a Julia set's) followed by the rebasing one (whose first
// value is 0), by index: four doubles an index, what a step reads of it on one cache line.
struct DeepLaneOrbits {
    enum { kRe, kIm, kRunRadius, kWidth = 4 };
    // re, im, and Size(z) (|re| + |im|) below which an approximation may start there (0 where
    // none does); the fourth is unused.
    const double* values;
    std::int64_t rebaseStart, rebaseEnd;  // the rebasing orbit's indices [start, end)
    std::int64_t iterations;
    std::int64_t shortestRun;  // the steps an approximation skips at least
};

constexpr int kMaxDeepLanes = 16;

// Every lane's state, as the lanes leave it.
struct DeepLaneState {
    enum Event : std::int64_t {
        kNone = 0,
        kPass = 1,  // the next pass is not a plain step: the state is before it
        kDone = 2,  // escaped or at the limit after a step: (fullRe, fullIm) and i are its end
    };
    alignas(64) double zRe[kMaxDeepLanes], zIm[kMaxDeepLanes];
    alignas(64) double cRe[kMaxDeepLanes], cIm[kMaxDeepLanes];
    alignas(64) double fullRe[kMaxDeepLanes], fullIm[kMaxDeepLanes];
    alignas(64) std::int64_t m[kMaxDeepLanes], end[kMaxDeepLanes], i[kMaxDeepLanes];
    alignas(64) std::int64_t active[kMaxDeepLanes];  // all bits set: the lane holds a pixel
    alignas(64) std::int64_t event[kMaxDeepLanes];
};

// The lanes of the target chosen (at most kMaxDeepLanes).
int DeepLaneCount();

// Steps the active lanes until at least one has an event; false (the state as it was at some
// step) when the cancel flag was set. An active lane must have no kPass event on entry.
bool RunDeepLanes(const DeepLaneOrbits& orbits, DeepLaneState& state,
                  const std::atomic<bool>* cancel);
