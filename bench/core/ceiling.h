// The ceiling the kernels are measured against: a bare z <- z^2 + c loop on the widest vectors
// the processor has, no event handling, no memory traffic, no fused multiply-add, with an
// escape test every step as any real kernel needs.
#pragma once

#include <cstdint>

// Runs `vectors` independent vectors of orbits (4, 6 or 8) for `steps` steps in the calling
// thread; the pixel-iterations done.
double CeilingLoop(int vectors, std::int64_t steps);

// The lanes a vector of doubles has on the target the ceiling runs on, and its name.
int CeilingLanes();
const char* CeilingTarget();
