// The numbers of the dialogs' edit boxes as text: general notation with a chosen number of
// significant digits for reals, plain decimal for integers, and the forgiving readings back,
// which give 0 for text that holds no number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// printf "%.*g" in the C locale, whatever the process locale is.
std::string FormatReal(double value, int digits);

std::string FormatInteger(std::int64_t value);

// atof on the first 19 characters: leading white space, then the longest decimal number
// (sign, digits with an optional point, optional exponent); 0 when there is none.
double ReadReal(std::string_view text);

// An unsigned decimal after leading white space; 0 for anything else, including a sign and a
// value past 32 bits. What follows the digits is ignored.
std::uint32_t ReadCount(std::string_view text);

// ReadCount for a size that is checked afterwards: a value past 32 bits reads as 2^32 instead
// of 0, so that a number too large is not taken for none.
std::uint64_t ReadSize(std::string_view text);
