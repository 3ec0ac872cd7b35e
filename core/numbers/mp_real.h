// A real number in arbitrary precision: one owner of one mpfr_t. Only what the deep path needs
// is wrapped; every operation rounds to nearest at the result's own precision.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>

class MpReal {
  public:
    explicit MpReal(long bits, double value = 0);
    MpReal(const MpReal& other);
    MpReal(MpReal&& other) noexcept;
    MpReal& operator=(const MpReal& other);
    MpReal& operator=(MpReal&& other) noexcept;
    ~MpReal();

    // A decimal of the form [-+]digits[.digits][e[-+]digits] (digits on at least one side of
    // the point), read at this precision; false (the value unchanged) for anything else.
    bool Read(const std::string& text);

    long Bits() const { return mpfr_get_prec(value_); }
    double ToDouble() const { return mpfr_get_d(value_, MPFR_RNDN); }
    // value = mantissa * 2^exponent with 0.5 <= |mantissa| < 1, or 0 with exponent 0: the whole
    // exponent range, where a double underflows.
    double Mantissa(std::int64_t& exponent) const;
    bool IsZero() const { return mpfr_zero_p(value_) != 0; }
    bool IsFinite() const { return mpfr_number_p(value_) != 0; }
    // The binary exponent e of 2^(e-1) <= |value| < 2^e; meaningless for 0.
    std::int64_t Exponent() const { return mpfr_get_exp(value_); }

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};
