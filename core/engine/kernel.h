// The iteration of z <- z^p + c for one pixel, exactly in the order of operations that fixes
// every pixel's value. This scalar kernel is the reference for any faster path.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

enum class PowerRule {
    Square,    // p == 2
    Multiply,  // integer p > 2: p - 1 complex products with the entry value
    Polar,     // fractional p, and integers below 2
};

struct KernelSetup {
    int iterations = 0;
    double exponent = 2;
    int multiplications = 0;  // for Multiply: p - 1
    PowerRule rule = PowerRule::Square;
    bool smooth = false;  // smooth values apply only to exponent 2
    double logExponent = 0;

    KernelSetup(int iterations, double exponent, bool smoothColoring);
};

inline PowerRule PowerRuleFor(double exponent) {
    // An exponent counts as an integer when it equals its truncation to 32 bits.
    bool integral = exponent >= -2147483648.0 && exponent < 2147483648.0 &&
                    static_cast<double>(static_cast<std::int32_t>(exponent)) == exponent;
    if (!integral || exponent < 2) {
        return PowerRule::Polar;
    }
    return exponent == 2 ? PowerRule::Square : PowerRule::Multiply;
}

inline KernelSetup::KernelSetup(int iterations_, double exponent_, bool smoothColoring)
    : iterations(iterations_), exponent(exponent_), rule(PowerRuleFor(exponent_)) {
    if (rule == PowerRule::Multiply) {
        multiplications = static_cast<std::int32_t>(exponent) - 1;
    }
    smooth = smoothColoring && exponent == 2.0;
    logExponent = std::log(exponent);
}

// Multiplications between two looks at the cancel flag inside one power step: an exponent
// in the billions makes a step last seconds.
constexpr int kMultiplicationsPerCancelCheck = 1 << 14;

inline bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// z <- Power(z, p). False when a cancel (if given) stopped a long product; z is then no value
// of the orbit.
template <PowerRule rule>
inline bool PowerStep(double& re, double& im, const KernelSetup& k,
                      const std::atomic<bool>* cancel = nullptr) {
    if constexpr (rule == PowerRule::Square) {
        double nr = re * re - im * im;
        im = (2 * re) * im;
        re = nr;
    } else if constexpr (rule == PowerRule::Multiply) {
        const double wr = re, wi = im;
        for (int m = 0; m < k.multiplications;) {
            const int end = m + std::min(k.multiplications - m, kMultiplicationsPerCancelCheck);
            for (; m < end; ++m) {
                double nr = re * wr - im * wi;
                im = re * wi + im * wr;
                re = nr;
            }
            if (m < k.multiplications && Cancelled(cancel)) {
                return false;
            }
        }
    } else {
        double r = std::sqrt(re * re + im * im);
        double theta = std::atan2(im, re);
        double rp = std::pow(r, k.exponent);
        re = rp * std::cos(k.exponent * theta);
        im = rp * std::sin(k.exponent * theta);
    }
    return true;
}

// The value of an escaped orbit (count i, final z) or the inside marker -1.
inline double FinalValue(int i, double re, double im, const KernelSetup& k) {
    if (i == k.iterations) {
        return -1;
    }
    if (!k.smooth) {
        return i;
    }
    double modulus = std::sqrt(re * re + im * im);
    double value = (i + 1) - std::log(std::log(modulus)) / k.logExponent;
    if (!std::isfinite(value)) {
        return i;  // the orbit overflowed: fall back to the classic value
    }
    return value < 0 ? 0 : value;
}

// The count i of the iteration (the five steps after leaving radius 2 included); -2 when the
// cancel flag stopped it (only when a flag is given). z and c on entry; z on exit.
template <PowerRule rule>
inline int IterateOrbit(double& re, double& im, double cr, double ci, const KernelSetup& k,
                        const std::atomic<bool>* cancel) {
    int i = 0;
    if (k.iterations <= 0) {
        return i;
    }
    int after = 0;
    for (;;) {
        if (Cancelled(cancel) || !PowerStep<rule>(re, im, k, cancel)) {
            return -2;
        }
        re += cr;
        im += ci;
        if (after > 0 || re * re + im * im > 4) {
            ++after;
        }
        if (after > 5) {
            return i;
        }
        ++i;
        if (i >= k.iterations) {
            return i;
        }
    }
}

// The rest of an orbit that has left radius 2: z and the count i as IterateOrbit has them
// after the step that brought its `after` counter to the given value (1 for the step that
// left). Lets a faster path hand an escaped orbit back to the reference rules. -2 when the
// cancel flag (if given) stopped a long power step.
template <PowerRule rule>
inline int FinishEscapedOrbit(double& re, double& im, double cr, double ci, int i, int after,
                              const KernelSetup& k, const std::atomic<bool>* cancel = nullptr) {
    if (after > 5 || i >= k.iterations) {
        return i;
    }
    for (;;) {
        if (!PowerStep<rule>(re, im, k, cancel)) {
            return -2;
        }
        re += cr;
        im += ci;
        if (++after > 5) {
            return i;
        }
        ++i;
        if (i >= k.iterations) {
            return i;
        }
    }
}
