// Constant zoom speed: the second rule of a flight, beside the bounds' curve. It serves every
// flight past doubles, the flights the "Constant zoom speed" box asks for, and the dive, whose
// two keys share one centre; the player, the video export and the command line all take their
// frames' places from ConstantSpeedPlace.
//
// The rule, per segment from key a (zoom z0, centre c0) to key b (z1, c1), at t in [0, 1]:
//
//     L = ln(z1 / z0),   z(t) = z0 e^{tL},   c(t) = c0 + (c1 - c0) s(t),
//     s(t) = expm1(-tL) / expm1(-L)   (s(t) = t when L = 0).
//
// Every frame zooms by the same factor: z(t + d) / z(t) = e^{dL} whatever t.
// The centre moves at a constant speed in screen widths: a frame is w(t) = 3 / z(t) = w0 e^{-tL}
// wide and s'(t) = L e^{-tL} / (1 - e^{-L}), so |c'(t)| / w(t) = |c1 - c0| L / (w0 (1 - e^{-L})),
// which does not depend on t. It starts and ends on the keys: s(0) = 0, s(1) = 1 (the ends are
// the keys' own places, not a sum that would round them).
//
// Per segment, so that the flight passes through every key's place; a flight spreads its frames
// evenly over its segments (ConstantSpeedFrame), so keys of equal zoom ratios (the explorer's
// drags) give one factor from the first frame to the last, across the keys too. The expm1 form
// keeps s accurate when L is tiny or huge; MPFR holds every number, at the precision of the
// flight's deepest key, so a segment of 1e100 or more places each frame's centre well inside its
// pixel.
//
// A dive: when the keys' centres are one point at the shallower key's precision, the centre
// stays the deeper key's, so that one reference orbit there serves every frame of the segment.
#pragma once

#include <cstdint>

#include "core/deep/deep_place.h"

// Where a segment from `from` to `to` stands at step of steps (0 <= step <= steps, steps >= 1),
// its numbers at bits bits: the places themselves at the ends.
DeepPlace ConstantSpeedPlace(const DeepPlace& from, const DeepPlace& to, std::int64_t step,
                             std::int64_t steps, long bits);

// Whether the segment dives into one point (the centres agree at the shallower key's
// precision).
bool OneCentre(const DeepPlace& from, const DeepPlace& to);
