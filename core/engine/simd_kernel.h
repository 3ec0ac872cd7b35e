// Orbits of many pixels at once, giving exactly the counts and final values of IterateOrbit:
// the same operations in the same order, orbit by orbit. Integer exponents run on the widest
// vectors the processor offers (chosen at run time), fractional ones several orbits at a time
// through the library's functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/engine/kernel.h"

// Which kernel the renderers use. The scalar one stays as the reference; the vector ones give
// the same pictures.
enum class KernelPath {
    Scalar,
    Vector,  // the batch kernels, every step of every orbit computed
    // Also stopping orbits that provably stay inside (those that repeat exactly, and
    // fractional ones trapped near a cycle) and skipping steps no value needs.
    VectorWithShortcuts,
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
    // Out when set, for the polar rule only (the other rules leave it alone): 1 for a pixel
    // whose orbit fed a value with imaginary part exactly zero, of either sign, to a power
    // step before it left the radius or ended, else 0. Only such an orbit can differ from the
    // conjugate of its conjugate point's orbit: atan2(+0, x < 0) is pi, atan2(-0, x < 0) -pi.
    std::uint8_t* touchedAxis = nullptr;
    bool shortcuts = true;
};

// Computes the batch; false when cancel stopped it. The flag is seen within a bounded amount
// of work whatever the exponent and the limit: every few dozen steps, and inside long powers.
bool IterateOrbitsBatch(const OrbitBatch& batch, const KernelSetup& k,
                        const std::atomic<bool>* cancel);
// The kernel behind it for fractional exponents (integer ones take the vector kernel): a
// limit of at least 1 and counts filled with -2 on entry.
bool IterateOrbitsPolar(const OrbitBatch& batch, const KernelSetup& k,
                        const std::atomic<bool>* cancel);

// The instruction set the vector kernel runs on here, for reports.
const char* VectorKernelTarget();

// For tests: the instruction sets compiled in that this processor runs, best first, and a
// choice among them for the whole process (0: the best again).
std::vector<std::int64_t> VectorKernelTargetsHere();
void ForceVectorKernelTarget(std::int64_t target);
