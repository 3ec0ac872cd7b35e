/*
 * Owns one mpfr_t per object and converts it from decimal text and to a double with a separate
 * exponent. Copying and assigning take over the source's precision with its value, so no digits
 * are lost, while reading text rounds to the precision the object already has.
 */
#include "core/numbers/mp_real.h"

#include <cctype>
#include <cmath>

namespace {

// Needed because mpfr_strtofr also takes leading blanks, "nan" and "inf", and stops quietly at
// trailing junk. "1." and ".5e-3" pass; "." and "1e" do not.
bool IsDecimal(const std::string& text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

MpReal::MpReal(long bits, double value) {
    mpfr_init2(value_, bits);
    mpfr_set_d(value_, value, MPFR_RNDN);
}

MpReal::MpReal(const MpReal& other) {
    mpfr_init2(value_, other.Bits());
    mpfr_set(value_, other.value_, MPFR_RNDN);
}

// Copies, so the source keeps a value its destructor can clear.
MpReal::MpReal(MpReal&& other) noexcept : MpReal(other) {}

MpReal& MpReal::operator=(const MpReal& other) {
    // mpfr_set_prec discards the held value, so self-assignment would lose the number.
    if (this != &other) {
        mpfr_set_prec(value_, other.Bits());
        mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    return *this;
}

MpReal& MpReal::operator=(MpReal&& other) noexcept {
    // The old number goes to other, whose destructor frees it.
    mpfr_swap(value_, other.value_);
    return *this;
}

MpReal::~MpReal() {
    mpfr_clear(value_);
}

bool MpReal::Read(const std::string& text) {
    if (!IsDecimal(text)) {
        return false;
    }
    mpfr_strtofr(value_, text.c_str(), nullptr, 10, MPFR_RNDN);
    return true;
}

double MpReal::Mantissa(std::int64_t& exponent) const {
    if (IsZero()) {
        exponent = 0;
        return 0;
    }
    long e = 0;
    // For example, 8 gives 0.5 with exponent 4.
    const double m = mpfr_get_d_2exp(&e, value_, MPFR_RNDN);
    exponent = e;
    return m;
}
