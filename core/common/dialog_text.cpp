/*
 * Writes numbers as text and reads them back from what a user typed, independently of the process
 * locale. Reading skips white space, measures the run of characters that forms a number, and
 * converts just that run, so trailing text does no harm. The real and integer readers share the
 * scanning helpers, and ReadCount is a narrower answer built on ReadSize.
 */
#include "core/common/dialog_text.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cstdlib>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipSpace(std::string_view text, std::size_t i) {
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    return i;
}

std::size_t SkipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    return i;
}

// Length of the decimal number at the start of text, 0 when there is none. Hexadecimal,
// infinities and NaNs are not numbers here.
std::size_t DecimalPrefix(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t intEnd = SkipDigits(text, i);
    std::size_t end = intEnd;
    bool digits = intEnd > i;
    if (end < text.size() && text[end] == '.') {
        std::size_t fracEnd = SkipDigits(text, end + 1);
        // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
        digits = digits || fracEnd > end + 1;
        end = fracEnd;
    }
    if (!digits) {
        return 0;
    }
    // The exponent counts only if it has digits: "1e5" has length 3, but "1e" and "1e+" have
    // length 1, and the rest is ignored.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            ++e;
        }
        std::size_t expEnd = SkipDigits(text, e);
        if (expEnd > e) {
            end = expEnd;
        }
    }
    return end;
}

locale_t CLocale() {
    // Created on the first call and kept for the life of the process, so callers must not free it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

std::string FormatReal(double value, int digits) {
    char buffer[64];
    // A negative digit count means 6, as with printf. With 6 digits 1234567 becomes "1.23457e+06".
    // to_chars writes no terminating zero, so result.ptr marks the end.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                digits < 0 ? 6 : digits);
    return std::string(buffer, result.ptr);
}

std::string FormatInteger(std::int64_t value) {
    // The longest 64-bit value, with its sign, takes 20 characters.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double ReadReal(std::string_view text) {
    // Cut before the white space is skipped, so leading blanks use up part of the 19 characters.
    text = text.substr(0, 19);
    std::size_t start = SkipSpace(text, 0);
    std::size_t length = DecimalPrefix(text.substr(start));
    if (length == 0) {
        return 0.0;
    }
    // strtod_l keeps atof's rounding, overflow to infinity and underflow, in the C locale.
    std::string number(text.substr(start, length));
    return strtod_l(number.c_str(), nullptr, CLocale());
}

std::uint32_t ReadCount(std::string_view text) {
    const std::uint64_t value = ReadSize(text);
    // 4294967295 still passes; the 2^32 that ReadSize gives for larger numbers becomes 0.
    return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
}

std::uint64_t ReadSize(std::string_view text) {
    std::size_t start = SkipSpace(text, 0);
    std::size_t end = SkipDigits(text, start);
    // The 32-bit type sets the limit: "4294967296" is reported as out of range and returns 2^32,
    // as does a longer number.
    std::uint32_t value = 0;
    auto result = std::from_chars(text.data() + start, text.data() + end, value);
    if (result.ec == std::errc::result_out_of_range) {
        return std::uint64_t{1} << 32;
    }
    // An empty run of digits, as with "-5" or "abc", is an error for from_chars and reads as 0;
    // "12ab" reads as 12.
    return result.ec == std::errc() ? value : 0;
}
