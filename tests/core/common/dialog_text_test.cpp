/*
 * Checks the text that numbers are shown as and the numbers that typed text is read as. FormatReal
 * and ReadReal are tested alone, as a pair and under a locale with a decimal comma. The readers
 * take the longest valid start of the text and give 0 when there is none, so no case expects an
 * error.
 */
#include "core/common/dialog_text.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(FormatReal, GeneralNotationWithGivenDigits) {
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {2.0, 15, "2"},
        {-0.75, 15, "-0.75"},
        {0.125, 15, "0.125"},
        {0.5, 15, "0.5"},
        {20.0, 6, "20"},
        {100.0, 6, "100"},
        {1e6, 6, "1e+06"},
        {1e7, 6, "1e+07"},
        {123456.0, 6, "123456"},
        {0.0001, 15, "0.0001"},
        {0.00001, 15, "1e-05"},
        {0.0, 15, "0"},
        {-0.0, 15, "-0"},
        {1.0 / 3.0, 6, "0.333333"},
        {-0.403125, 15, "-0.403125"},
        {0.1, 15, "0.1"},
        {1e15, 15, "1e+15"},
        {999999999999999.0, 15, "999999999999999"},
    };
    // The digits are significant ones, and they also set where the exponent form begins. With 6
    // digits 123456 stays plain while 1e6 needs a seventh and becomes 1e+06. At the small end
    // 0.0001 is still plain and 0.00001 is not.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatReal(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    }
}

TEST(FormatReal, RoundTripsThroughReadRealAtFifteenDigits) {
    for (double v : {-0.75, 1.0 / 3.0, 2.5e-7, 12345.678901234}) {
        double back = ReadReal(FormatReal(v, 15));
        // Fifteen digits do not restore every double exactly. Rounding to them moves a value by at
        // most 5e-15 of itself, which the tolerance covers.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

TEST(FormatReal, IgnoresTheProcessLocale) {
#ifdef QUILVANE_TEST_LOCALES
    // The build compiled the locale; glibc looks there while LOCPATH is set.
    setenv("LOCPATH", QUILVANE_TEST_LOCALES, 1);
#endif
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, since a later setlocale may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no German locale: neither installed nor compiled by the build";
    }
    // Shows that the comma is really in force; without it the next two checks would prove nothing.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(FormatReal(0.5, 15), "0.5");
    EXPECT_EQ(ReadReal("2.5"), 2.5);
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECT, which go on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
}

TEST(FormatInteger, PlainDecimal) {
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(FormatInteger(64), "64");
    EXPECT_EQ(FormatInteger(-12), "-12");
    EXPECT_EQ(FormatInteger(4294967295LL), "4294967295");
}

TEST(ReadReal, AtofRulesOnTheFirstNineteenCharacters) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"abc", 0.0},
        {"", 0.0},
        {" 2.5x", 2.5},
        {"-1e2", -100.0},
        {"\t+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"-", 0.0},
        {".", 0.0},
        {"-.e3", 0.0},
        {"0x10", 0.0},  // a decimal reading: the 0 before the x
        {"inf", 0.0},
        {"nan", 0.0},
        {"2,5", 2.0},
        {"1234567890123456789012345", 1234567890123456789.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadReal(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ReadReal(std::string(18, ' ') + "7"), 7.0);  // the 19th character counts
    EXPECT_EQ(ReadReal(std::string(19, ' ') + "7"), 0.0);  // the 20th does not
    // Eighteen digits and the point fill the nineteen characters, so the 9 is not read.
    EXPECT_EQ(ReadReal("123456789012345678.9"), 123456789012345678.0);
}

TEST(ReadCount, UnsignedDecimalOrZero) {
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"64", 64},
        {"-3", 0},
        {"", 0},
        {"a", 0},
        {"+5", 0},
        {"  12", 12},
        {"12abc", 12},
        {"007", 7},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"99999999999999999999", 0},
        {"1.5", 1},
    };
    // A sign is no part of a count, so +5 gives 0 like -3. The largest 32-bit value is kept and
    // larger ones give 0. The twenty nines tell this from wrapping, which would leave nonzero low
    // bits.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadCount(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ReadSize, TellsANumberPast32BitsFromNone) {
    EXPECT_EQ(ReadSize("4294967295"), 4294967295u);
    EXPECT_EQ(ReadSize("4294967296"), std::uint64_t{1} << 32);
    // Every larger number gives the same 2^32, even one past 64 bits.
    EXPECT_EQ(ReadSize(" 99999999999999999999x"), std::uint64_t{1} << 32);
    EXPECT_EQ(ReadSize("-3"), 0u);
    EXPECT_EQ(ReadSize(""), 0u);
}

}  // namespace
