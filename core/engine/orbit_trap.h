// A proof that an orbit never leaves the escape radius, from a few of its values: the exact
// stop of fractional orbits drawn into a cycle long before they repeat bit for bit.
#pragma once

// A value of an orbit as its power step saw it: the modulus and its power computed there.
struct StepPoint {
    double re, im, modulus, power;
};

// The longest cycle the proof takes.
constexpr int kLongestTrapCycle = 16;

// True when the orbit of z <- z^p + c (c = cRe + i cIm, the power as the polar step takes
// it) that went through w[0], w[1], ..., w[k - 1] and then came to `next` provably never
// leaves the radius: run to any limit, it counts as inside.
//
// The proof: f(z) = z^p + c is analytic off the closed negative real axis (where atan2
// jumps), with |f'(z)| = |p| |z|^(p-1). Take disks D_j around centres y_j, none touching that
// axis nor the radius, of radii rho_(j+1) >= L_j rho_j + eps_j + d_j, where L_j is the
// largest |f'| on D_j, eps_j bounds how far the computed step F is from f on D_j, d_j bounds
// |f(y_j) - y_(j+1)| (the last centre's from y_0), and the last radius is at most rho_0. F
// then maps each disk into the next, and next, in D_0, goes round them forever.
//
// The centres are the cycle as Newton's step finds it from the values: the shift s_0 from
// w[0] solves s_0 = (next - w[0]) + m s_0, m the product of the derivatives D_j =
// p (w[j + 1] - c) / w[j] (f'(w[j]) but for the step's error e_j), and s_(j+1) = D_j s_j.
// f(y_j) - y_(j+1) is then e_j, plus D_j a - b (a, b the shifts to y_j and y_(j+1) as
// rounded) with |f'(w[j]) - D_j| |a| <= |p| e_j |a| / |w[j]|, plus the rest of Taylor's
// series, at most |a|^2 / 2 times the largest |f''| = |p (p - 1)| |z|^(p - 2) on the segment
// from w[j] to y_j, which lies where f is analytic. Disks around the values themselves would
// have to reach the cycle: these hold about four times as far from a slowly attracting one.
// eps_j and e_j are over a thousand times the error of a step whose library functions are
// within an ulp or two; every other bound is rounded up by a millionth. NaN fails every
// comparison, so it proves nothing.
bool TrappedNearCycle(const StepPoint* w, int k, double nextRe, double nextIm, double cRe,
                      double cIm, double p);
