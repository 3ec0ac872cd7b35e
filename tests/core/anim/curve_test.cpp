/*
 * Pins down the quadratic spline that seed and zoom paths share, from the weight of one control
 * point up to whole paths. A frame number becomes a curve parameter, the parameter gives each
 * point a weight, and the weighted sum is divided by the sum of the weights. That division makes a
 * path start on its first point although the weights there add up to only one half. The last tests
 * cover the bookkeeping of points and knots, which do not shrink together.
 */
#include "core/anim/curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "tests/core/anim/test_keys.h"

namespace {

// The closed form of the quadratic basis over integer knots, written independently of the
// recursion.
double QuadraticBasis(int i, double x) {
    // The distance from the first knot of basis i, which is non-zero only between 0 and 3. Each
    // piece includes its left end and excludes its right one, so a knot belongs to the piece that
    // begins there. At u = 1.5 the middle piece peaks at 0.75.
    const double u = x - i;
    if (u >= 0 && u < 1) {
        return u * u / 2;
    }
    if (u >= 1 && u < 2) {
        return (-2 * u * u + 6 * u - 3) / 2;
    }
    if (u >= 2 && u < 3) {
        return (3 - u) * (3 - u) / 2;
    }
    return 0;
}

SeedPath PathOf(std::initializer_list<PlanePoint> points, int steps) {
    SeedPath path;
    for (PlanePoint p : points) {
        path.Append(p.x, p.y);
    }
    path.framesPerSegment = steps;
    return path;
}

}  // namespace

TEST(Curve, BasisValuesAtTheKnotsAndBetween) {
    struct Case {
        int i;
        double x, value;
    } cases[] = {{0, 1, 0.5},     {1, 1, 0},      {0, 2, 0.5},     {1, 2, 0.5},
                 {0, 2.5, 0.125}, {1, 2.5, 0.75}, {2, 2.5, 0.125}, {0, 3, 0}};
    // The values are binary fractions, so they are compared exactly. At 2.5 the three weights
    // 0.125, 0.75 and 0.125 add up to 1.
    for (const Case& c : cases) {
        EXPECT_EQ(BasisValue(c.i, 2, c.x), c.value) << "N_" << c.i << ",2(" << c.x << ")";
    }
    for (int i = 0; i < 4; ++i) {
        // A step of 1/16 is exact in binary, so the loop meets the integer knots exactly. The
        // range also runs past both ends of each basis, where the value must be zero.
        for (double x = -1; x < 8; x += 0.0625) {
            EXPECT_NEAR(BasisValue(i, 2, x), QuadraticBasis(i, x), 1e-15) << i << " " << x;
        }
    }
}

// The parameter is 1 + trunc(frame x n / (n - 1)) / steps. Frame 5 of three points with 10 steps
// gives trunc(7.5) = 7, so 1.7. A single point has no n - 1 to divide by and gives 1.
TEST(Curve, FrameParameterRule) {
    struct Case {
        int frame, n, steps;
        double x;
    } cases[] = {
        {0, 2, 24, 1},    {6, 2, 24, 1.5}, {12, 2, 24, 2},   {23, 2, 24, 1 + 23.0 / 12},
        {0, 3, 10, 1},    {5, 3, 10, 1.7}, {10, 3, 10, 2.5}, {15, 3, 10, 3.2},
        {19, 3, 10, 3.8}, {0, 1, 24, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(FrameParameter(c.frame, c.n, c.steps), c.x)
            << c.frame << " of " << c.n << " points, " << c.steps << " steps";
    }
    // a = trunc(22.5) = 22 gives q 2, r 2: (0.2 + 2) + 1 exactly as the rule rounds it.
    EXPECT_EQ(FrameParameter(15, 3, 10), (2.0 / 10 + 2) + 1);
}

TEST(Curve, SeedPathFramesOfTheTwoPointPath) {
    const SeedPath path = PathOf({{-0.4, 0.6}, {-0.2, 0.8}}, 24);
    EXPECT_EQ(path.PointForFrame(0), (PlanePoint{-0.4, 0.6}));
    // Frame 6 stands at 1.5, where the raw weights are 0.75 and 0.125. Divided by their sum 0.875
    // they become 6/7 and 1/7.
    const PlanePoint p6 = path.PointForFrame(6);  // weights 6/7 and 1/7
    EXPECT_NEAR(p6.x, -0.3714285714285714, 1e-15);
    EXPECT_NEAR(p6.y, 0.6285714285714286, 1e-15);
    const PlanePoint p12 = path.PointForFrame(12);
    EXPECT_NEAR(p12.x, -0.3, 1e-15);
    EXPECT_NEAR(p12.y, 0.7, 1e-15);
    const PlanePoint p23 = path.PointForFrame(23);
    EXPECT_NEAR(p23.x, -0.2011976, 1e-7);
    EXPECT_NEAR(p23.y, 0.7988023, 1e-7);
    // The last frame has parameter 1 + 23/12, just short of 3, so the first point still pulls on
    // it a little.
    EXPECT_NE(p23, (PlanePoint{-0.2, 0.8}));
}

TEST(Curve, SeedPathFramesOfTheThreePointPath) {
    const SeedPath path = PathOf({{0, 0}, {1, 0}, {1, 1}}, 10);
    struct Case {
        int frame;
        double x, y;
    } cases[] = {
        {0, 0, 0}, {5, 0.256544, 0}, {10, 0.875, 0.125}, {15, 1, 0.673469}, {19, 1, 0.970588}};
    for (const Case& c : cases) {
        const PlanePoint p = path.PointForFrame(c.frame);
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.frame;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.frame;
    }
    // At 2.5 the weights add up to exactly 1, so this frame can be compared without a tolerance.
    EXPECT_EQ(path.PointForFrame(10), (PlanePoint{0.875, 0.125}));
}

TEST(Curve, OutsideTheCurveAndAOnePointPath) {
    const SeedPath two = PathOf({{-0.4, 0.6}, {-0.2, 0.8}}, 24);
    // At 0 and 4 as well as beyond them every weight is zero. The result is then the default
    // point, not zero divided by zero.
    for (double x : {-1.0, 0.0, 4.0, 5.5}) {
        EXPECT_EQ(two.Evaluate(x), (PlanePoint{})) << x;
    }
    const SeedPath one = PathOf({{0.3, -0.2}}, 24);
    // With one point the division cancels its weight, so the curve stays on that point wherever
    // the weight is not zero.
    for (double x : {0.25, 1.0, 2.0, 2.999}) {
        EXPECT_EQ(one.Evaluate(x), (PlanePoint{0.3, -0.2})) << x;
    }
    for (double x : {0.0, 3.0, -2.0}) {
        EXPECT_EQ(one.Evaluate(x), (PlanePoint{})) << x;
    }
    EXPECT_EQ(SeedPath().Evaluate(1.5), (PlanePoint{}));
}

TEST(Curve, ZoomPathBlendsIterationsByTheIntegerRule) {
    ZoomPath path;
    path.Clear();
    path.AddKey(BoundsKey(-2, 1, -1, 1, 2, 64));
    path.AddKey(BoundsKey(-1, 0, -0.5, 0.5, 3, 100));
    // trunc(0.75 * 64) + trunc(0.125 * 100) = 60; 60 / 0.875 = 68.57...
    const FractalView k = path.Evaluate(1.5);
    // The quotient is truncated as well, not rounded: 68.57 gives 68.
    EXPECT_EQ(k.iterations, 68);
    EXPECT_DOUBLE_EQ(k.xMin, (0.75 * -2 + 0.125 * -1) / 0.875);
    EXPECT_DOUBLE_EQ(k.exponent, (0.75 * 2 + 0.125 * 3) / 0.875);
    // The ends are the keys themselves.
    ExpectBounds(path.Evaluate(1), path.KeyAt(0));
    // At 3 the first key's weight has fallen to zero and only the second key's 0.5 is left, which
    // the division cancels.
    ExpectBounds(path.Evaluate(3), path.KeyAt(1));
    EXPECT_EQ(path.Evaluate(3).exponent, 3);
}

TEST(ZoomPath, KeysAndKnots) {
    ZoomPath path;
    EXPECT_EQ(path.keyCount(), 0);
    EXPECT_EQ(path.lastKnot(), 3);
    path.RemoveLastKey();  // nothing to remove
    EXPECT_EQ(path.keyCount(), 0);

    path.Clear();
    EXPECT_EQ(path.knots(), (std::vector<double>{0, 1, 2, 3}));
    path.AddKey(BoundsKey(-2, 1, -1, 1, 2, 64));
    path.AddKey(BoundsKey(-1, 0, -0.5, 0.5, 2, 80));
    EXPECT_EQ(path.lastKnot(), 5);
    EXPECT_EQ(path.knots(), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    path.RemoveLastKey();
    EXPECT_EQ(path.keyCount(), 1);
    EXPECT_EQ(path.KeyAt(0).view.iterations, 64);
    // Removing a key leaves the knots as they were. Only Clear takes them back to the first four.
    EXPECT_EQ(path.knots(), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    path.Clear();
    EXPECT_EQ(path.keyCount(), 0);
    EXPECT_EQ(path.lastKnot(), 3);
}

TEST(SeedPath, PointsFrameCountAndKnots) {
    auto path = MakeDefaultSeedPath();
    EXPECT_EQ(path->FrameCount(), 24);
    EXPECT_EQ(path->framesPerSegment, 24);
    EXPECT_EQ(path->lastKnot(), 5);
    path->Append(0, 0);
    EXPECT_EQ(path->FrameCount(), 48);
    EXPECT_EQ(path->knots(), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));

    SeedPoint* second = path->ControlPoint(1);
    path->Remove(path->ControlPoint(0));
    // The pointer taken before the removal still names the same point, so removing one point does
    // not move the others.
    EXPECT_EQ(path->first(), second);
    // A negative index gives the first point.
    EXPECT_EQ(path->ControlPoint(-3), second);
    EXPECT_EQ(path->FrameCount(), 24);
    EXPECT_EQ(path->lastKnot(), 6);  // removals leave the knots

    path->Remove(path->ControlPoint(1));
    path->Remove(path->ControlPoint(0));
    EXPECT_EQ(path->pointCount(), 0);
    // The count is (points - 1) x 24 and is not held at zero, so an empty path gives a negative
    // number that callers have to expect.
    EXPECT_EQ(path->FrameCount(), -24);
    SeedPoint* only = path->Append(0.5, 0.5);
    EXPECT_EQ(path->first(), only);
    EXPECT_FALSE(only->selected || only->hovered);
    EXPECT_EQ(path->lastKnot(), 6);  // the first point into an empty path keeps them
}

TEST(SeedPath, FindNearTakesTheLastCloseEnoughPoint) {
    SeedPath path;
    SeedPoint* a = path.Append(0, 0);
    SeedPoint* b = path.Append(0.01, 0);
    // Both points are close enough here, and the one appended later wins.
    EXPECT_EQ(path.FindNear(0.005, 0), b);
    // 0.02 from the first point but 0.03 from the second, which is past the limit of 0.025.
    EXPECT_EQ(path.FindNear(-0.02, 0), a);
    EXPECT_EQ(path.FindNear(-0.025, 0), nullptr);  // exactly the distance: not near
    EXPECT_EQ(path.FindNear(0.5, 0.5), nullptr);

    // The result tells whether a point was hovered.
    EXPECT_FALSE(path.ClearHovered());
    b->hovered = true;
    EXPECT_TRUE(path.ClearHovered());
    EXPECT_FALSE(b->hovered);
}
