// Orbits of many pixels at once on the widest vectors the processor offers (chosen at run
// time), giving exactly the counts and final values of IterateOrbit: the same operations in
// the same order, lane by lane.
#pragma once

#include <atomic>

#include "engine/kernel.h"

// Which kernel the renderers use. The scalar one stays as the reference; the vector ones give
// the same pictures.
enum class KernelPath {
    Scalar,
    Vector,               // every step of every orbit is computed
    VectorWithShortcuts,  // also stops exactly periodic orbits and skips steps no value needs
};

void SetKernelPath(KernelPath path);
KernelPath CurrentKernelPath();

// The pixels of one batch. Mandelbrot batches pass the start arrays as c.
struct OrbitBatch {
    int count = 0;
    const double* startRe = nullptr;
    const double* startIm = nullptr;
    const double* cRe = nullptr;
    const double* cIm = nullptr;
    // Out: IterateOrbit's count per pixel, or -2 for a pixel a cancel left unfinished.
    int* counts = nullptr;
    // Out when set: z at the end of each escaped orbit (smooth values need it).
    double* finalRe = nullptr;
    double* finalIm = nullptr;
    bool shortcuts = true;
};

// Whether the vector kernel handles the kernel's power rule (integer exponents from 2).
inline bool VectorKernelHandles(const KernelSetup& k) {
    return k.rule != PowerRule::Polar;
}

// Computes the batch; false when cancel stopped it (checked every few dozen steps).
bool IterateOrbitsVector(const OrbitBatch& batch, const KernelSetup& k,
                         const std::atomic<bool>* cancel);

// The instruction set the vector kernel runs on here, for reports.
const char* VectorKernelTarget();
