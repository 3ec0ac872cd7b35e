// A double with an exponent of its own: value = mantissa * 2^exponent, for the deltas of views
// whose pixel spacing is below what a double reaches (about 1e-300). Arithmetic rounds like the
// double it is built on; the exponent does not overflow within any picture's range.
#pragma once

#include <cmath>
#include <cstdint>

class WideFloat {
  public:
    WideFloat() = default;
    WideFloat(double value) : mantissa_(value) { Normalize(); }  // NOLINT: as a double does
    WideFloat(double mantissa, std::int64_t exponent) : mantissa_(mantissa), exponent_(exponent) {
        Normalize();
    }

    // The nearest double: 0 below its range, infinite above.
    double ToDouble() const {
        if (exponent_ < -2000) {
            return 0 * mantissa_;
        }
        if (exponent_ > 2000) {
            return mantissa_ * HUGE_VAL;
        }
        return std::ldexp(mantissa_, static_cast<int>(exponent_));
    }

    bool IsFinite() const { return std::isfinite(mantissa_); }

    friend WideFloat operator*(const WideFloat& a, const WideFloat& b) {
        return WideFloat(a.mantissa_ * b.mantissa_, a.exponent_ + b.exponent_);
    }
    friend WideFloat operator+(const WideFloat& a, const WideFloat& b) {
        if (a.mantissa_ == 0) {
            return b;
        }
        if (b.mantissa_ == 0) {
            return a;
        }
        // Past 64 binary places the smaller one is below the larger one's rounding.
        const std::int64_t shift = a.exponent_ - b.exponent_;
        if (shift > 64) {
            return a;
        }
        if (shift < -64) {
            return b;
        }
        return shift >= 0
                   ? WideFloat(a.mantissa_ + std::ldexp(b.mantissa_, static_cast<int>(-shift)),
                               a.exponent_)
                   : WideFloat(std::ldexp(a.mantissa_, static_cast<int>(shift)) + b.mantissa_,
                               b.exponent_);
    }
    friend WideFloat operator/(const WideFloat& a, const WideFloat& b) {
        return WideFloat(a.mantissa_ / b.mantissa_, a.exponent_ - b.exponent_);
    }
    friend WideFloat operator-(const WideFloat& a) { return WideFloat(-a.mantissa_, a.exponent_); }
    friend WideFloat operator-(const WideFloat& a, const WideFloat& b) { return a + -b; }
    WideFloat& operator+=(const WideFloat& b) { return *this = *this + b; }

    // Comparisons of non-negative values (squared moduli), the only ones the deltas need.
    friend bool operator<(const WideFloat& a, const WideFloat& b) {
        if (a.mantissa_ == 0 || b.mantissa_ == 0) {
            return a.mantissa_ < b.mantissa_;
        }
        return a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.mantissa_ < b.mantissa_;
    }
    friend bool operator>(const WideFloat& a, const WideFloat& b) { return b < a; }

    friend WideFloat Abs(const WideFloat& a) {
        return WideFloat(std::fabs(a.mantissa_), a.exponent_);
    }
    // The square root of a non-negative value.
    friend WideFloat Sqrt(const WideFloat& a) {
        const std::int64_t odd = a.exponent_ & 1;
        return WideFloat(std::sqrt(std::ldexp(a.mantissa_, static_cast<int>(odd))),
                         (a.exponent_ - odd) / 2);
    }

  private:
    // 0.5 <= |mantissa| < 1, or a zero mantissa with exponent 0.
    void Normalize() {
        if (mantissa_ == 0 || !std::isfinite(mantissa_)) {
            exponent_ = mantissa_ == 0 ? 0 : exponent_;
            return;
        }
        int e = 0;
        mantissa_ = std::frexp(mantissa_, &e);
        exponent_ += e;
    }

    double mantissa_ = 0;
    std::int64_t exponent_ = 0;
};

// A double's arithmetic under the same names, so one delta step serves both.
inline double ToDouble(double value) {
    return value;
}
inline double ToDouble(const WideFloat& value) {
    return value.ToDouble();
}
inline double Abs(double value) {
    return std::fabs(value);
}
inline double Sqrt(double value) {
    return std::sqrt(value);
}
