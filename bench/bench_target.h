// QUILVANE_BENCH_TARGET names the best instruction set a benchmark's kernels, lanes and the
// programs its cases start may use ("AVX2", as the reports name it): what a machine without the
// better ones gets, measured on one that has them. It is handed on as QUILVANE_TARGET, which
// every program of ours reads (core/engine/hwy_targets.cpp).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/engine/simd_kernel.h"

inline void UseBenchTarget() {
    if (const char* wanted = std::getenv("QUILVANE_BENCH_TARGET")) {
        setenv("QUILVANE_TARGET", wanted, 1);
        ForceVectorKernelTarget(0);  // chosen again, under that name
        std::fprintf(stderr, "Vector target: %s\n", VectorKernelTarget());
    }
}
