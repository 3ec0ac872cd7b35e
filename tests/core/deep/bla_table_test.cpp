// The approximation table: a run equals the steps it skips, of first or second order, and never
// runs over a value where a pixel could leave radius 2 or past the steps it may take.
#include "core/deep/bla_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/deep/deep_render.h"

namespace {

using deep::BlaCoefficients;
using deep::BlaTable;
using deep::Complex;

// The reference orbit of c = i at zoom 1e100 and 3000 iterations, in doubles.
std::vector<Complex<double>> OrbitOfI(DeepView& v) {
    v.iterations = 3000;
    EXPECT_TRUE(ReadDeepView("0", "1", "1e100", 16, v));
    const auto reference = DeepReference::Make(v);
    std::vector<Complex<double>> orbit;
    for (const DeepReference::Value& z : reference->Rebase()) {
        orbit.push_back({z.re.ToDouble(), z.im.ToDouble()});
    }
    return orbit;
}

// The steps a run stands for, from z at m: z <- (2 Z + z) z + c.
Complex<double> Steps(const std::vector<Complex<double>>& orbit, std::size_t m, int steps,
                      Complex<double> z, const Complex<double>& c) {
    for (std::size_t j = m; j < m + steps; ++j) {
        const Complex<double> u = Complex<double>{2 * orbit[j].re, 2 * orbit[j].im} + z;
        z = u * z + c;
    }
    return z;
}

// Whether a run's result is within relative of the modulus of its steps' result.
testing::AssertionResult Close(const Complex<double>& skipped, const Complex<double>& stepped,
                               double relative) {
    const double tolerance = relative * std::sqrt(deep::Norm(stepped));
    if (std::abs(skipped.re - stepped.re) <= tolerance &&
        std::abs(skipped.im - stepped.im) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << skipped.re << ", " << skipped.im << ") against ("
                                       << stepped.re << ", " << stepped.im << ")";
}

TEST(BlaTable, ARunIsTheStepsItSkips) {
    DeepView v;
    const std::vector<Complex<double>> orbit = OrbitOfI(v);
    const Complex<double> c{3e-101, -2e-101};
    const BlaTable<double> table(orbit, 1, 2, deep::Size(c));
    int steps = 0;
    const auto* run = table.Find(1, deep::Size(c), v.iterations, steps);
    ASSERT_NE(run, nullptr);
    EXPECT_GE(steps, 100);
    const Complex<double> skipped = table.Apply(*run, c, c);
    const Complex<double> z = Steps(orbit, 1, steps, c, c);
    EXPECT_NEAR(skipped.re, z.re, 1e-12 * std::abs(z.re));
    EXPECT_NEAR(skipped.im, z.im, 1e-12 * std::abs(z.im));
    // Too large a delta for any run.
    EXPECT_EQ(table.Find(1, 1e-3, v.iterations, steps), nullptr);
}

// Deltas of 1e-10 of the reference, a million times what a linear run may carry (its z^2 would
// be 1e-10 of the result): runs of second order take them, as close as the steps' rounding, for
// exponent 2 and, dropping their z^3 terms, for exponent 3.
TEST(BlaTable, SecondOrderRunsTakeDeltasNoLinearRunMay) {
    DeepView v;
    const std::vector<Complex<double>> orbit = OrbitOfI(v);
    const Complex<double> c{3e-101, -2e-101};
    const BlaTable<double> table(orbit, 1, 2, deep::Size(c));
    int longest = 0;
    for (const Complex<double> z0 : {Complex<double>{1e-10, 0}, Complex<double>{-4e-11, 7e-11}}) {
        for (std::size_t m : {1, 3, 5, 65, 1025}) {  // where runs start
            int steps = 0;
            const auto* run = table.Find(m, deep::Size(z0), v.iterations, steps);
            ASSERT_NE(run, nullptr) << m;
            longest = std::max(longest, steps);
            EXPECT_TRUE(Close(table.Apply(*run, z0, c), Steps(orbit, m, steps, z0, c), 1e-14))
                << m << ", " << steps << " steps";
        }
    }
    EXPECT_GE(longest, 4);
    // A delta of 3e-162 squares to two of a double's smallest subnormals, but a run of 512 steps
    // grows it 6e150 times and its z^2 term with it, to 1e-11 of the result: taken as (Q z) z it
    // keeps its bits (as Q (z z) it was 3e-12 off the steps).
    const std::vector<Complex<double>> steady(600, Complex<double>{0.985, 0});
    const Complex<double> tiny{1e-200, 0};
    const BlaTable<double> growing(steady, 1, 2, deep::Size(tiny));
    const Complex<double> deep0{3e-162, 1.5e-162};
    int reach = 0;
    const auto* far = growing.Find(1, deep::Size(deep0), 1000, reach);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(reach, 512);
    EXPECT_TRUE(
        Close(growing.Apply(*far, deep0, tiny), Steps(steady, 1, reach, deep0, tiny), 1e-13));
    // Exponent 3 too, whose steps drop their z^3 terms: 3 Z^2 z + 3 Z z^2 + z^3 + c.
    const std::vector<Complex<double>> cubic(64, Complex<double>{0.5, 0.1});
    const BlaTable<double> third(cubic, 1, 3, deep::Size(c));
    const Complex<double> z0{1e-10, -3e-11};
    int steps = 0;
    const auto* run = third.Find(1, deep::Size(z0), 100, steps);
    ASSERT_NE(run, nullptr);
    EXPECT_GE(steps, 4);
    Complex<double> z = z0;
    for (int j = 0; j < steps; ++j) {
        const Complex<double> Z = cubic[1 + j];
        const Complex<double> three{3, 0};
        z = three * (Z * Z) * z + three * Z * (z * z) + z * z * z + c;
    }
    EXPECT_TRUE(Close(third.Apply(*run, z0, c), z, 1e-14));
    // A step's own cubic terms bound its radius at about 1.8e-8 of |Z| (1.9e-10 here), which
    // near 0 is less than any merge leaves.
    EXPECT_EQ(third.Find(1, 1e-6, 100, steps), nullptr);
    const std::vector<Complex<double>> small(64, Complex<double>{0.01, 0.002});
    const BlaTable<double> nearZero(small, 1, 3, deep::Size(c));
    EXPECT_NE(nearZero.Find(1, 1e-10, 100, steps), nullptr);
    EXPECT_EQ(nearZero.Find(1, 3e-10, 100, steps), nullptr);
}

TEST(BlaTable, RunsStopBeforeRadiusTwoAndAtTheLimit) {
    // Runs from 1 of 2, 4, 8 steps: the one of 8 would pass over the value at 5, which a pixel
    // beside it may leave radius 2 at.
    std::vector<Complex<double>> orbit(40, Complex<double>{0.5, 0.1});
    orbit[5] = {1.9999999999, 0};
    const BlaTable<double> table(orbit, 1, 2, 1e-30);
    int steps = 0;
    EXPECT_NE(table.Find(1, 1e-30, 100, steps), nullptr);
    EXPECT_EQ(steps, 4);
    EXPECT_NE(table.Find(1, 1e-30, 3, steps), nullptr);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(table.Find(1, 1e-30, 1, steps), nullptr);
    // From 9 on the runs are clear again, up to the orbit's end.
    EXPECT_NE(table.Find(9, 1e-30, 100, steps), nullptr);
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(table.Find(2, 1e-30, 100, steps), nullptr);  // not where a run starts
}

TEST(BlaTable, PicturesSharingCoefficientsHaveTheirOwnRadii) {
    DeepView v;
    const std::vector<Complex<double>> orbit = OrbitOfI(v);
    const auto shared = std::make_shared<const BlaCoefficients<double>>(orbit, 1, 2);
    // The largest |c| first, then smaller ones whose runs reach further: each as if alone.
    int previous = -1;
    for (double cSize : {1e-16, 1e-20, 1e-30}) {
        const BlaTable<double> table(shared, cSize), alone(orbit, 1, 2, cSize);
        int reach = 0;
        for (std::size_t m = 1; m < orbit.size(); m += 2) {
            ASSERT_EQ(table.FirstRadius(m), alone.FirstRadius(m)) << cSize << " at " << m;
            int steps = 0, stepsAlone = 0;
            const auto* run = table.Find(m, cSize, v.iterations, steps);
            const auto* runAlone = alone.Find(m, cSize, v.iterations, stepsAlone);
            ASSERT_EQ(run == nullptr, runAlone == nullptr) << cSize << " at " << m;
            if (run != nullptr) {
                ASSERT_EQ(steps, stepsAlone) << cSize << " at " << m;
                reach += steps;
            }
        }
        EXPECT_GT(reach, previous) << cSize;
        previous = reach;
    }
}

}  // namespace
