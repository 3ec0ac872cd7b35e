// The deep path against the plain rule evaluated in MPFR on small pictures: the perturbed counts
// must equal the rule's wherever the rule's count is robust: the same with 64 more bits, and the
// same when the pixel moves by 1e-10 of a pixel (chaotic pixels change their count then, and no
// double delta follows them).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/deep/deep_render.h"
#include "core/deep/deep_view.h"
#include "core/engine/kernel.h"
#include "core/engine/simd_kernel.h"
#include "tests/core/deep/deep_oracle.h"

namespace {

constexpr int kWidth = 20, kHeight = 16;

// sqrt(a + bi) in MPFR, the principal root.
void ComplexSqrt(MpReal& re, MpReal& im) {
    const long bits = re.Bits();
    MpReal r(bits), t(bits);
    mpfr_hypot(r.get(), re.get(), im.get(), MPFR_RNDN);
    const bool negative = mpfr_sgn(im.get()) < 0;
    mpfr_sub(t.get(), r.get(), re.get(), MPFR_RNDN);
    mpfr_add(r.get(), r.get(), re.get(), MPFR_RNDN);
    mpfr_div_2ui(r.get(), r.get(), 1, MPFR_RNDN);
    mpfr_div_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_sqrt(re.get(), r.get(), MPFR_RNDN);
    mpfr_sqrt(im.get(), t.get(), MPFR_RNDN);
    if (negative) {
        mpfr_neg(im.get(), im.get(), MPFR_RNDN);
    }
}

DeepView ViewAt(FractalKind kind, const char* zoom, double exponent, int iterations) {
    DeepView v;
    v.kind = kind;
    v.exponent = exponent;
    v.iterations = iterations;
    EXPECT_TRUE(ReadDeepView("0", "0", zoom, kHeight, v));
    return v;
}

struct DeepCase {
    const char* name;
    DeepView view;
    bool everyPixel;  // a Misiurewicz point: every count stable and equal, smooth values too
    int width = kWidth, height = kHeight;
};

DeepView Decimal(const char* x, const char* y, const char* zoom, int iterations) {
    DeepView v = ViewAt(FractalKind::Mandelbrot, zoom, 2, iterations);
    EXPECT_TRUE(v.centerX.Read(x) && v.centerY.Read(y));
    return v;
}

std::vector<DeepCase> Cases() {
    std::vector<DeepCase> cases;
    // c = i: preperiodic, the picture the same at every depth. At 1e250 the deltas are still
    // doubles, and the z^2 coefficients of the long runs they take overflow.
    for (const char* zoom : {"1e100", "1e250", "1e500"}) {
        DeepView v = Decimal("0", "1", zoom, 3000);
        cases.push_back({zoom, std::move(v), true});
    }
    for (const char* zoom : {"1e15", "1e30"}) {
        cases.push_back(
            {zoom, Decimal("-0.743643887037151", "0.131825904205330", zoom, 20000), false});
    }
    // A centre that escapes at 3236 beside a period-998 minibrot: its pixels follow the
    // reference only by rebasing where |Z + z| < |z| (some five counts go wrong without).
    cases.push_back({"rebasing",
                     Decimal("-0.7436438870371488707780645434936425750476",
                             "0.131825904205312292821097354874767265263", "1e14", 20000),
                     false});
    {
        // A period-5187 minibrot, some 1.4e-17 across, in the middle, near the deep frame's
        // (a smaller crop: its rule takes 30000 steps a pixel).
        DeepView v = Decimal("-0.7436439051324337113839037353529559460453965263814525790641631761",
                             "0.1318266671190810892457442293728111542399124483098923691176068950",
                             "5e16", 30000);
        cases.push_back({"minibrot", std::move(v), false, 12, 10});
    }
    {
        // Exponent 3: c with c^3 + c a repelling fixed point, c^2 = e^(2 pi i / 3) - 1.
        DeepView v = ViewAt(FractalKind::Mandelbrot, "1e50", 3, 2000);
        mpfr_set_d(v.centerX.get(), -1.5, MPFR_RNDN);
        mpfr_sqrt_ui(v.centerY.get(), 3, MPFR_RNDN);
        mpfr_div_2ui(v.centerY.get(), v.centerY.get(), 1, MPFR_RNDN);
        ComplexSqrt(v.centerX, v.centerY);
        cases.push_back({"exponent 3", std::move(v), true});
    }
    {
        // A Julia set around its repelling fixed point (1 + sqrt(1 - 4c)) / 2, of a seed of more
        // digits than a double holds.
        DeepView v = ViewAt(FractalKind::Julia, "1e50", 2, 2000);
        // 1e-45 off a double: the view of the double's seed lies far outside this one.
        v.seedX.Read("-0.400000000000000000000000000000000000000000001");
        v.seedY.Read("0.6");
        mpfr_mul_si(v.centerX.get(), v.seedX.get(), -4, MPFR_RNDN);
        mpfr_add_ui(v.centerX.get(), v.centerX.get(), 1, MPFR_RNDN);
        mpfr_mul_si(v.centerY.get(), v.seedY.get(), -4, MPFR_RNDN);
        ComplexSqrt(v.centerX, v.centerY);
        mpfr_add_ui(v.centerX.get(), v.centerX.get(), 1, MPFR_RNDN);
        mpfr_div_2ui(v.centerX.get(), v.centerX.get(), 1, MPFR_RNDN);
        mpfr_div_2ui(v.centerY.get(), v.centerY.get(), 1, MPFR_RNDN);
        cases.push_back({"julia", std::move(v), false});
    }
    return cases;
}

class DeepRenderCase : public testing::TestWithParam<int> {};

TEST_P(DeepRenderCase, CountsEqualTheRuleInMpfrWhereTheyAreRobust) {
    const DeepCase c = std::move(Cases()[GetParam()]);
    SCOPED_TRACE(c.name);
    ASSERT_EQ(DeepProblem(c.view), "");
    ASSERT_TRUE(DeepPathNeeded(c.view.centerX, c.view.centerY, c.view.zoom, c.width, c.height));
    // Plain perturbation, the measure, and the approximation, held to the same.
    struct Method {
        const char* name;
        std::vector<double> counts, smooth;
    } methods[3];
    for (DeepMethod method : {DeepMethod::Plain, DeepMethod::Bla, DeepMethod::BlaLanes}) {
        Method& m = methods[static_cast<int>(method)];
        m.name = method == DeepMethod::Plain ? "plain"
                 : method == DeepMethod::Bla ? "bla"
                                             : "lanes";
        m.counts = DeepValues(c.view, c.width, c.height, false, 3, nullptr, {}, nullptr, method);
        m.smooth = DeepValues(c.view, c.width, c.height, true, 2, nullptr, {}, nullptr, method);
        ASSERT_EQ(m.counts.size(), static_cast<std::size_t>(c.width * c.height));
    }
    const long bits = c.view.centerX.Bits();
    const DeepView moved = Moved(c.view, 1e-10, 1e-10, c.width);
    int robust = 0, escaped = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Oracle oracle = OracleValue(c.view, x, y, c.width, c.height, bits);
            const Oracle finer = OracleValue(c.view, x, y, c.width, c.height, bits + 64);
            // At a Misiurewicz point every count is asked for: the centre pixel, the point
            // itself, never escapes, though every point beside it does.
            if (oracle.count != finer.count) {
                EXPECT_FALSE(c.everyPixel) << "unstable rule at " << x << ", " << y;
                continue;
            }
            if (!c.everyPixel &&
                OracleValue(moved, x, y, c.width, c.height, bits).count != oracle.count) {
                continue;
            }
            ++robust;
            escaped += oracle.count >= 0;
            const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
            for (const Method& m : methods) {
                EXPECT_EQ(m.counts[at], oracle.count) << m.name << " at " << x << ", " << y;
                if (c.everyPixel) {
                    EXPECT_NEAR(m.smooth[at], finer.smooth, 1e-9)
                        << m.name << " at " << x << ", " << y;
                }
            }
        }
    }
    // Not a picture of one colour, and nearly all of it decided.
    EXPECT_GT(escaped, 0);
    EXPECT_GE(robust, c.width * c.height * 3 / 4);
}

// One test a view, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Views, DeepRenderCase, testing::Range(0, 9));

TEST(DeepRender, SwitchesWhereDoublesStopSeparatingPixels) {
    struct Case {
        const char *x, *y, *zoom;
        bool deep;
    } cases[] = {
        {"-0.75", "0", "1", false},
        {"-0.743643887037151", "0.131825904205330", "1e10", false},
        {"-0.743643887037151", "0.131825904205330", "1e13", true},
        {"0", "1", "1e1000", true},
    };
    for (const Case& c : cases) {
        DeepView v;
        ASSERT_TRUE(ReadDeepView(c.x, c.y, c.zoom, 512, v));
        EXPECT_EQ(DeepPathNeeded(v.centerX, v.centerY, v.zoom, 640, 512), c.deep) << c.zoom;
    }
    // A Julia set's first step squeezes the pixels about 0 onto the seed; fractional exponents,
    // which the deep path cannot draw, keep the doubles.
    struct JuliaCase {
        const char* zoom;
        FractalKind kind;
        double exponent;
        bool deep;
    } julias[] = {
        {"1e3", FractalKind::Julia, 2, false},       {"1e20", FractalKind::Julia, 2, true},
        {"1e20", FractalKind::Julia, 3, true},       {"1e20", FractalKind::Julia, 2.5, false},
        {"1e20", FractalKind::Mandelbrot, 2, false},
    };
    for (const JuliaCase& c : julias) {
        DeepView v;
        v.kind = c.kind;
        v.exponent = c.exponent;
        mpfr_set_d(v.seedX.get(), -0.4, MPFR_RNDN);
        mpfr_set_d(v.seedY.get(), 0.6, MPFR_RNDN);
        ASSERT_TRUE(ReadDeepView("0", "0", c.zoom, 512, v));
        EXPECT_EQ(DeepPathNeeded(v, 640, 512), c.deep) << c.zoom << " " << c.exponent;
    }
    DeepView v;
    EXPECT_FALSE(ReadDeepView("1,5", "0", "1", 512, v));
    EXPECT_FALSE(ReadDeepView("0", "0", "1e99999999999999999999", 512, v));
    ASSERT_TRUE(ReadDeepView("0", "1", "1e100", 512, v));
    for (double exponent : {2.5, 1.0}) {
        v.exponent = exponent;
        EXPECT_NE(DeepProblem(v).find("whole exponents of 2 or more"), std::string::npos);
    }
    v.exponent = 3;
    EXPECT_EQ(DeepProblem(v), "");
    ASSERT_TRUE(ReadDeepView("0", "1", "1e10001", 512, v));
    EXPECT_NE(DeepProblem(v), "");
}

TEST(DeepRender, TheLanesGiveTheScalarValuesOnEveryTarget) {
    const std::vector<DeepCase> cases = Cases();
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> scalar =
            DeepValues(c.view, c.width, c.height, true, 2, nullptr, {}, nullptr, DeepMethod::Bla);
        for (std::int64_t target : VectorKernelTargetsHere()) {
            ForceVectorKernelTarget(target);
            SCOPED_TRACE(VectorKernelTarget());
            EXPECT_EQ(DeepValues(c.view, c.width, c.height, true, 2, nullptr, {}, nullptr,
                                 DeepMethod::BlaLanes),
                      scalar);
        }
        ForceVectorKernelTarget(0);
    }
    // Columns shorter than the lanes, and one not a multiple of them.
    const DeepView v = Decimal("0", "1", "1e100", 3000);
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{5, 37}}) {
        EXPECT_EQ(DeepValues(v, width, height, true, 2, nullptr, {}, nullptr, DeepMethod::BlaLanes),
                  DeepValues(v, width, height, true, 2, nullptr, {}, nullptr, DeepMethod::Bla))
            << width << " x " << height;
    }
}

TEST(DeepRender, ValuesAreTheSameForAnyNumberOfWorkers) {
    DeepView v = Decimal("0", "1", "1e100", 3000);
    const std::vector<double> one = DeepValues(v, 64, 51, true, 1);
    EXPECT_EQ(DeepValues(v, 64, 51, true, 5), one);
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(DeepValues(v, 64, 51, true, 2, &cancel).empty());
}

TEST(DeepRender, ASharedReferenceDrawsAsTheViewsOwn) {
    const DeepView v = Decimal("0", "1", "1e100", 3000);
    // The deepest frame of a dive to c = i: more bits, a higher limit, the same centre.
    DeepView deepest = Decimal("0", "1", "1e300", 4000);
    const std::shared_ptr<const DeepReference> reference = DeepReference::Make(deepest);
    ASSERT_NE(reference, nullptr);
    ASSERT_GT(deepest.centerX.Bits(), v.centerX.Bits());
    EXPECT_EQ(DeepValues(v, 64, 51, true, 3, nullptr, {}, reference),
              DeepValues(v, 64, 51, true, 3));
    const DeepPicture picture(v, 64, 51, false, nullptr, reference);
    EXPECT_EQ(picture.Reference(), reference);

    struct Case {
        const char* name;
        void (*change)(DeepView&);
    } unserved[] = {
        {"another centre", [](DeepView& w) { w.centerY.Read("1.000000000000000000000001"); }},
        {"a higher limit", [](DeepView& w) { w.iterations = 4001; }},
        {"another exponent", [](DeepView& w) { w.exponent = 3; }},
        {"a Julia set", [](DeepView& w) { w.kind = FractalKind::Julia; }},
        {"more bits", [](DeepView& w) { w.centerX = MpReal(w.centerX.Bits() + 1000); }},
    };
    for (const Case& c : unserved) {
        DeepView w = Decimal("0", "1", "1e100", 3000);
        c.change(w);
        EXPECT_FALSE(reference->Serves(w)) << c.name;
        EXPECT_THROW(DeepPicture(w, 8, 8, false, nullptr, reference), std::invalid_argument)
            << c.name;
    }
    std::atomic<bool> cancel{true};
    EXPECT_EQ(DeepReference::Make(deepest, &cancel), nullptr);
}

TEST(DeepRender, ADivesFramesShareTheCoefficientsOfItsReference) {
    // Frames made at once from one reference, of wide and double deltas and of different
    // largest |c|, hold the reference's coefficients and draw as each frame's own reference.
    const std::vector<DeepCase> cases = Cases();
    const DeepView& julia = cases.back().view;
    struct Dive {
        DeepView deepest;
        std::vector<const char*> zooms;
        int doubleFrames;
    } dives[] = {
        {Decimal("0", "1", "1e300", 3000), {"1e300", "1e100", "1e99", "1e99"}, 3},
        {julia, {"1e50", "1e40", "1e30"}, 3},
    };
    for (const Dive& dive : dives) {
        const std::shared_ptr<const DeepReference> reference = DeepReference::Make(dive.deepest);
        ASSERT_NE(reference, nullptr);
        const int frames = static_cast<int>(dive.zooms.size());
        std::vector<DeepView> views(frames, dive.deepest);
        std::vector<std::unique_ptr<DeepPicture>> pictures(frames);
        {
            std::vector<std::jthread> making;
            for (int f = 0; f < frames; ++f) {
                ASSERT_TRUE(views[f].zoom.Read(dive.zooms[f]));
                making.emplace_back([&, f] {
                    pictures[f] = std::make_unique<DeepPicture>(views[f], 24, 19, true, nullptr,
                                                                reference, DeepMethod::BlaLanes);
                });
            }
        }
        for (int f = 0; f < frames; ++f) {
            EXPECT_EQ(DeepValues(*pictures[f], 24, 19, 2), DeepValues(views[f], 24, 19, true, 2))
                << dive.zooms[f];
        }
        const auto& doubles = reference->CoefficientsIn<double>();
        EXPECT_EQ(doubles.rebase.use_count(), 1 + dive.doubleFrames);
        if (julia.kind == dive.deepest.kind) {
            EXPECT_EQ(doubles.start.use_count(), 1 + dive.doubleFrames);
        }
        EXPECT_EQ(reference->CoefficientsIn<WideFloat>().rebase.use_count(),
                  1 + frames - dive.doubleFrames);
    }
}

}  // namespace
