// A proof that an orbit never leaves the escape radius, from a few of its values: the exact
// stop of fractional orbits drawn into a cycle long before they repeat bit for bit.
#pragma once

// A value of an orbit as its power step saw it: the modulus and its power computed there.
struct StepPoint {
    double re, im, modulus, power;
};

// True when the orbit of z <- z^p + c (|c| at most cBound, the power as the polar step takes
// it) that went through w[0], w[1], ..., w[k - 1] and then came to within `closing` of w[0]
// provably never leaves the radius: run to any limit, it counts as inside.
//
// The proof: f(z) = z^p + c is analytic off the closed negative real axis (where atan2
// jumps), with |f'(z)| = |p| |z|^(p-1). Take disks D_j around w[j], none touching that axis
// nor the radius, of radii rho_(j+1) >= L_j rho_j + 2 eps_j, where L_j is the largest |f'| on
// D_j and eps_j bounds how far the computed step F is from f on D_j, the last radius with
// `closing` added and at most rho_0. F then maps each disk into the next (w[j + 1] is F(w[j])),
// and the orbit goes round them forever. eps_j is over a thousand times the error of a step
// whose library functions are within an ulp or two; every other bound is rounded up by a
// millionth. NaN fails every comparison, so it proves nothing.
bool TrappedInCycle(const StepPoint* w, int k, double closing, double p, double cBound);
