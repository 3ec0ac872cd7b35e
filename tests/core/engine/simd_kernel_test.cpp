#include "core/engine/simd_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/column_kernel.h"
#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"
#include "core/engine/orbit_trap.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/messages/message_core.h"

namespace {

struct PathGuard {
    ~PathGuard() {
        SetKernelPath(KernelPath::VectorWithShortcuts);
        ForceVectorKernelTarget(0);
    }
};

// Every instruction set compiled in that this processor runs: each has a kernel of its own
// shape (vectors in flight, where the escape masks go).
std::vector<std::int64_t> Targets() {
    return VectorKernelTargetsHere();
}

int ReferenceOrbitCancellable(double& re, double& im, double cr, double ci, const KernelSetup& k,
                              const std::atomic<bool>* cancel) {
    switch (k.rule) {
        case PowerRule::Square:
            return IterateOrbit<PowerRule::Square>(re, im, cr, ci, k, cancel);
        case PowerRule::Multiply:
            return IterateOrbit<PowerRule::Multiply>(re, im, cr, ci, k, cancel);
        case PowerRule::Polar:
            break;
    }
    return IterateOrbit<PowerRule::Polar>(re, im, cr, ci, k, cancel);
}

// The points as a batch of Mandelbrot orbits (c is the start), with counts and no final values.
OrbitBatch MandelbrotBatch(const std::vector<double>& re, const std::vector<double>& im,
                           std::vector<int>& counts, bool shortcuts) {
    OrbitBatch b;
    b.count = static_cast<int>(re.size());
    b.startRe = b.cRe = re.data();
    b.startIm = b.cIm = im.data();
    b.counts = counts.data();
    b.shortcuts = shortcuts;
    return b;
}

int ReferenceOrbit(double& re, double& im, double cr, double ci, const KernelSetup& k) {
    return ReferenceOrbitCancellable(re, im, cr, ci, k, nullptr);
}

struct View {
    const char* name;
    bool julia;
    double exponent;
    bool smooth;
    double centerX, centerY, zoom;
    int iterations;
    int width = 83, height = 151;
    bool seeded = false;  // else the default seed
    double seedX = 0, seedY = 0;
};

std::unique_ptr<CFractal> RendererOf(const View& v) {
    std::unique_ptr<CFractal> f = MakeRenderer(
        v.julia ? FractalKind::Julia : FractalKind::Mandelbrot, v.width, v.height, nullptr);
    f->SetView(v.centerX, v.centerY, v.iterations, v.zoom, v.exponent);
    f->smoothColoring = v.smooth;
    if (v.seeded) {
        f->SetSeed(v.seedX, v.seedY);
    }
    return f;
}

std::vector<std::uint8_t> RenderOnPool(const View& v, KernelPath path, unsigned workers) {
    SetKernelPath(path);
    RenderThreadPool pool(workers);
    RenderBatch batch(pool);
    auto f = RendererOf(v);
    f->batch = &batch;
    f->StartRender();
    batch.WaitIdle();
    return {f->pixels, f->pixels + static_cast<std::size_t>(f->width) * f->height * 3};
}

// Views that reach every way an orbit ends: escaping at once, escaping within five steps of
// the limit, running to the limit, exact cycles, and limits below five steps. Columns of 151
// rows refill every lane of the widest kernel more than once. Mandelbrot views on the real axis
// take mirror rows' colours: all of them where the height is a power of two, some where it is
// odd (a row and its mirror round alike only at some heights), some where the view is off the
// axis by a whole number of rows. Julia views of even powers centred on the origin take the
// opposite pixels' colours, with a column and a row at 0 where the size is even; views off the
// origin by whole pixels pair some, others none; odd and fractional powers pair none.
const View kViews[] = {
    {"MandelbrotDefault", false, 2, false, -0.75, 0, 1, 64},
    {"MandelbrotDefaultSmooth", false, 2, true, -0.75, 0, 1, 64},
    {"MandelbrotBoundary", false, 2, false, -0.743643887037151, 0.131825904205330, 3e4, 3000},
    {"MandelbrotBoundarySmooth", false, 2, true, -0.743643887037151, 0.131825904205330, 3e4, 3000},
    {"MandelbrotTinyLimit", false, 2, true, -0.75, 0, 1, 3},
    {"MandelbrotCube", false, 3, false, 0, 0, 1, 200},
    {"MandelbrotCubeSmoothFlag", false, 3, true, 0.1, 0.4, 4, 300},
    {"MandelbrotFourth", false, 4, false, 0, 0, 1, 100},
    {"MandelbrotFifth", false, 5, false, 0, 0, 1, 100},
    {"MandelbrotSeventh", false, 7, false, 0, 0, 1, 100},
    {"MandelbrotFractional", false, 2.5, false, -0.75, 0, 1, 256},
    {"MandelbrotFractionalSmoothFlag", false, 2.5, true, -0.1, 0.7, 8, 120},
    // Deep limits: fractional orbits settle on cycles of periods 1 to 8 and beyond.
    {"MandelbrotFractionalDeepLimit", false, 2.5, false, -0.75, 0, 1, 4000, 48, 40},
    {"MandelbrotFractionalNearEdge", false, 3.7, false, -0.05, 0.62, 6, 3000, 48, 40},
    {"MandelbrotFirstPower", false, 1, false, -0.75, 0, 1, 40},
    {"MandelbrotNegative", false, -2, false, 0, 0, 1, 60},
    {"MirrorSquareSmooth", false, 2, true, -0.75, 0, 1, 64, 83, 64},
    {"MirrorSquareZoomed", false, 2, false, -1.4, 0, 50, 500, 83, 64},
    {"MirrorCube", false, 3, false, 0, 0, 1, 200, 83, 64},
    {"MirrorFractional", false, 2.5, false, -0.75, 0, 1, 256, 83, 64},
    {"MirrorFractionalPartly", false, 2.5, false, -0.75, 0.15625, 1, 256, 83, 64},
    {"MirrorOneAndAHalf", false, 1.5, false, -0.5, 0, 1, 200},
    {"MirrorFirstPower", false, 1, true, -0.75, 0, 1, 40, 83, 64},
    {"MirrorNegative", false, -2, false, 0, 0, 1, 60, 83, 64},
    {"MirrorTallFractional", false, 2.5, false, -0.75, 0, 1, 12, 3, 9001},
    {"JuliaDefault", true, 2, false, 0, 0, 1, 128},
    {"JuliaDeepSmooth", true, 2, true, 0.05, 0.3, 50, 2000},
    {"JuliaCube", true, 3, false, 0, 0, 1, 400},
    {"JuliaFourthSmoothFlag", true, 4, true, 0, 0, 1, 150},
    {"JuliaFractional", true, 1.5, false, 0, 0, 1, 200},
    {"JuliaFractionalDeepLimit", true, 2.5, false, 0, 0, 1, 3000, 48, 40, true, -0.15, 0.25},
    {"OppositeSquare", true, 2, false, 0, 0, 1, 128, 84, 64},
    {"OppositeSquareSmooth", true, 2, true, 0, 0, 1, 300, 84, 64},
    {"OppositeSquareSmoothOdd", true, 2, true, 0, 0, 1, 300, 85, 63},
    {"OppositeFourth", true, 4, false, 0, 0, 1, 150, 84, 64},
    {"OppositeSixthSmoothFlag", true, 6, true, 0, 0, 1, 100, 85, 63},
    {"OppositeCube", true, 3, false, 0, 0, 1, 400, 84, 64},
    {"OppositeFractional", true, 2.5, false, 0, 0, 1, 200, 84, 64},
    // Off the origin by 4 columns and 2 rows of a 3 x 2.5 view.
    {"OppositePartly", true, 2, false, 3.0 * 4 / 64, 2.5 * 2 / 64, 1, 200, 64, 64},
    {"OppositeOffCentre", true, 2, true, 0.013, -0.007, 1, 200, 84, 64},
    {"OppositeRealSeed", true, 2, true, 0, 0, 1.5, 500, 84, 64, true, -1, 0},
    {"OppositeRealSeedFourth", true, 4, false, 0, 0, 1, 300, 85, 64, true, 0.6, 0},
    {"OppositeTall", true, 2, false, 0, 0, 1, 40, 4, 9002},
};

class VectorPictures : public ::testing::TestWithParam<View> {};

TEST_P(VectorPictures, EqualTheScalarPicturesForEveryTargetAndWorkerCount) {
    PathGuard guard;
    winsys::SetUiThread();
    const View& v = GetParam();
    const auto reference = RenderOnPool(v, KernelPath::Scalar, 1);
    // The polar kernel is the same on every target.
    const bool polar = PowerRuleFor(v.exponent) == PowerRule::Polar;
    for (std::int64_t target : polar ? std::vector<std::int64_t>{0} : Targets()) {
        ForceVectorKernelTarget(target);
        for (unsigned workers : {1u, 3u, 8u}) {
            for (KernelPath path : {KernelPath::Vector, KernelPath::VectorWithShortcuts}) {
                EXPECT_EQ(RenderOnPool(v, path, workers), reference)
                    << VectorKernelTarget() << " workers " << workers << " shortcuts "
                    << (path != KernelPath::Vector);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, VectorPictures, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

// Single orbits whose ends are easy to get wrong, in batches whose sizes do not fill the
// vectors evenly, and in a batch of many whose last long orbits move to fewer vectors while
// others still run.
TEST(VectorKernel, OrbitsMatchTheReferenceCountsAndFinalValues) {
    PathGuard guard;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, double>> points = {
        {2, 0},       {0, 0},         {-1, 0},         {-2, 0},      {0, 1},     {0.25, 0},
        {-0.75, 0.1}, {1e300, 0},     {-1e200, 1e200}, {nan, 0},     {0.3, 0.5}, {-0.1, 0.651},
        {0.2501, 0},  {-1.401155, 0}, {0.27, 0.0054},  {-0.5, 0.56},
    };
    for (std::int64_t target : Targets()) {
        ForceVectorKernelTarget(target);
        for (double exponent : {2.0, 3.0, 4.0, 5.0, 6.0, 2.5, 1.0, -2.0}) {
            for (int iterations : {1, 5, 6, 7, 50, 1000}) {
                const KernelSetup k(iterations, exponent, true);
                for (std::size_t n :
                     {std::size_t{1}, std::size_t{3}, points.size(), std::size_t{83}}) {
                    std::vector<double> re(n), im(n), fr(n), fi(n);
                    std::vector<int> counts(n);
                    for (std::size_t p = 0; p < n; ++p) {
                        // Past the first round, in another order.
                        const auto& point = points[p < points.size() ? p : p * 7 % points.size()];
                        re[p] = point.first;
                        im[p] = point.second;
                    }
                    for (bool shortcuts : {false, true}) {
                        OrbitBatch b = MandelbrotBatch(re, im, counts, shortcuts);
                        b.finalRe = fr.data();
                        b.finalIm = fi.data();
                        ASSERT_TRUE(IterateOrbitsBatch(b, k, nullptr));
                        for (std::size_t p = 0; p < n; ++p) {
                            double zr = re[p], zi = im[p];
                            int count = ReferenceOrbit(zr, zi, re[p], im[p], k);
                            SCOPED_TRACE(testing::Message()
                                         << VectorKernelTarget() << " p " << exponent << " limit "
                                         << iterations << " point " << p);
                            ASSERT_EQ(counts[p], count);
                            // Final values matter only for escaped orbits.
                            if (count < iterations) {
                                EXPECT_EQ(FinalValue(count, fr[p], fi[p], k),
                                          FinalValue(count, zr, zi, k));
                            }
                        }
                    }
                }
            }
        }
    }
}

// The polar kernel stops an orbit once it has proven it trapped near a cycle. Orbits of points
// just off the edge of the main body, on either side, linger for thousands of steps near a
// fixed point that is neither attracting nor repelling before they settle or leave: each must
// still get the reference count. The fixed point of multiplier e^(ia) is z = (e^(ia)/p)^(1/(p-1)),
// on the edge at c = z (1 - e^(ia)/p).
TEST(PolarKernel, OrbitsLingeringNearAnIndifferentFixedPointMatchTheReference) {
    PathGuard guard;
    struct Edge {
        double exponent, angle;
    };
    const Edge edges[] = {{2.5, 0},   {2.5, 1.2},  {2.5, 2.9},          {1.5, 0},
                          {1.5, 1.1}, {3.7, 0.45}, {3.7, 2 * M_PI / 3}, {7.25, -2}};
    int inside = 0, escaped = 0;
    for (const Edge& e : edges) {
        const KernelSetup k(100000, e.exponent, false);
        const std::complex<double> m = std::polar(1.0, e.angle) / e.exponent;
        const std::complex<double> z = std::pow(m, 1 / (e.exponent - 1));
        const std::complex<double> edge = z * (1.0 - m);
        std::vector<double> re, im;
        for (double nudge : {-1e-3, -1e-6, -1e-9, 1e-9, 1e-6, 1e-3}) {
            re.push_back(edge.real() * (1 + nudge));
            im.push_back(edge.imag() * (1 + nudge));
        }
        std::vector<int> counts(re.size());
        ASSERT_TRUE(IterateOrbitsBatch(MandelbrotBatch(re, im, counts, true), k, nullptr));
        for (std::size_t p = 0; p < re.size(); ++p) {
            double zr = re[p], zi = im[p];
            const int count = ReferenceOrbit(zr, zi, re[p], im[p], k);
            EXPECT_EQ(counts[p], count) << e.exponent << " " << e.angle << " point " << p;
            ++(count == k.iterations ? inside : escaped);
        }
    }
    // Both outcomes are met, so the edges are where they should be.
    EXPECT_GT(inside, 10);
    EXPECT_GT(escaped, 10);
}

// One polar step as the kernel takes it, giving what the step saw.
StepPoint PolarStep(double& re, double& im, double cr, double ci, double p) {
    const double modulus = std::sqrt(re * re + im * im);
    const double theta = std::atan2(im, re);
    const StepPoint seen{re, im, modulus, std::pow(modulus, p)};
    re = seen.power * std::cos(p * theta) + cr;
    im = seen.power * std::sin(p * theta) + ci;
    return seen;
}

// The c whose fixed point is y, by the principal power as the polar step takes it.
std::complex<double> FixedAt(std::complex<double> y, double p) {
    return y - std::pow(y, p);
}

// The trap proof's own conditions, on orbits made to meet or miss each: the disks must stay
// off the negative real axis and inside the radius, the cycle must attract, and the values
// must be near it.
TEST(PolarKernel, TheTrapProofHoldsOnlyWhereItsDisksFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double exponent;
        std::complex<double> start, c;
        int steps, period;
        bool trapped;
    };
    const std::complex<double> pair(-0.7, 0.78);  // attracts a cycle of period 2
    const Case cases[] = {
        {"attracting", 2.5, 0.3, FixedAt(0.3, 2.5), 3, 1, true},
        {"near the axis", 2.5, {-0.3, 1e-6}, FixedAt({-0.3, 1e-6}, 2.5), 3, 1, true},
        {"on the axis", 2.5, -0.3, FixedAt(-0.3, 2.5), 3, 1, false},
        {"within a disk of the axis", 2.5, {-0.3, 1e-13}, FixedAt({-0.3, 1e-13}, 2.5), 3, 1, false},
        {"within the radius", 0.5, 1.99, FixedAt(1.99, 0.5), 3, 1, true},
        {"at the radius", 0.5, 1.9995, FixedAt(1.9995, 0.5), 3, 1, false},
        {"repelling", 2.5, 0.6, FixedAt(0.6, 2.5), 3, 1, false},
        {"attracting as a pair", 2.5, pair, pair, 3000, 2, true},
        {"a pair seen as one point", 2.5, pair, pair, 3000, 1, false},
        {"a pair far from its cycle", 2.5, pair, pair, 2, 2, false},
        {"NaN", 2.5, {nan, 0}, 0.1, 3, 1, false},
        {"NaN exponent", nan, 0.3, 0.1, 3, 1, false},
        {"huge exponent", 1e7, 0.3, 0.1, 3, 1, false},
    };
    for (const Case& c : cases) {
        double re = c.start.real(), im = c.start.imag();
        std::vector<StepPoint> seen;
        for (int n = 0; n < c.steps; ++n) {
            seen.push_back(PolarStep(re, im, c.c.real(), c.c.imag(), c.exponent));
        }
        EXPECT_EQ(TrappedNearCycle(seen.data() + seen.size() - c.period, c.period, re, im,
                                   c.c.real(), c.c.imag(), c.exponent),
                  c.trapped)
            << c.what;
    }
}

// Orbits over the whole view, each tested at every step for cycles of period 1 to 8 as the
// kernel tests them: one the proof holds for stays inside long after, and most of those that
// stay inside are proven within a few hundred steps.
TEST(PolarKernel, OrbitsTheTrapProofHoldsForStayInside) {
    for (double p : {2.5, 1.5, 3.7, 0.5, -2.5}) {
        int proven = 0, bounded = 0;
        for (int x = 0; x <= 24; ++x) {
            for (int y = 0; y <= 20; ++y) {
                const double cr = -2.1 + 2.8 * x / 24, ci = 1.3 * y / 20;
                double re = cr, im = ci;
                std::vector<StepPoint> seen;
                bool trapped = false;
                for (int n = 0; n < 400 && !trapped && re * re + im * im <= 4; ++n) {
                    seen.push_back(PolarStep(re, im, cr, ci, p));
                    for (int k = 1; k <= std::min<int>(8, seen.size()) && !trapped; ++k) {
                        trapped =
                            TrappedNearCycle(seen.data() + seen.size() - k, k, re, im, cr, ci, p);
                    }
                }
                if (trapped) {
                    ++proven;
                    for (int n = 0; n < 20000 && re * re + im * im <= 4; ++n) {
                        PolarStep(re, im, cr, ci, p);
                    }
                    EXPECT_LE(re * re + im * im, 4) << "p " << p << " c " << cr << " " << ci;
                }
                bounded += re * re + im * im <= 4;
            }
        }
        EXPECT_GT(proven, bounded * 3 / 4) << "p " << p;
    }
}

TEST(VectorKernel, CancelStopsTheBatchAndLeavesItsPixelsUnfinished) {
    std::vector<double> re(40, 0.0), im(40, 0.0);
    std::vector<int> counts(40);
    // No shortcuts: these orbits would otherwise end at once as cycles.
    const OrbitBatch b = MandelbrotBatch(re, im, counts, false);
    std::atomic<bool> cancel{true};
    for (double exponent : {2.0, 2.5}) {
        EXPECT_FALSE(IterateOrbitsBatch(b, KernelSetup(1 << 30, exponent, false), &cancel));
        for (int c : counts) {
            EXPECT_EQ(c, -2);
        }
    }
}

// A cancel arriving while the kernels run stops them soon, however long one step is (an
// exponent of two billion is that many products a step) and however high the limit: each
// kernel, both shortcut settings, orbits inside the set and escaping ones.
TEST(VectorKernel, CancelDuringTheRunStopsEveryKernelSoon) {
    struct Case {
        double exponent;
        int iterations;
        double point;  // on the real axis: 0 stays inside, 3 escapes at once
    };
    const Case cases[] = {
        {2e9, 100, 0.5}, {2e9, 100, 3},     {2e9, 1 << 30, 0.5},       {2, 1 << 30, 0},
        {7, 1 << 30, 0}, {2.5, 1 << 30, 0}, {1e9 + 0.5, 1 << 30, 0.5},
    };
    for (const Case& c : cases) {
        for (bool shortcuts : {false, true}) {
            for (bool batch : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "p " << c.exponent << " limit " << c.iterations << " point "
                             << c.point << " shortcuts " << shortcuts << " batch " << batch);
                const KernelSetup k(c.iterations, c.exponent, false);
                std::vector<double> re(100, c.point), im(100, 0.0);
                std::vector<int> counts(100);
                const OrbitBatch b = MandelbrotBatch(re, im, counts, shortcuts);
                std::atomic<bool> cancel{false};
                std::thread canceller([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    cancel = true;
                });
                const auto start = std::chrono::steady_clock::now();
                if (batch) {
                    IterateOrbitsBatch(b, k, &cancel);
                } else {
                    double zr = c.point, zi = 0;
                    ReferenceOrbitCancellable(zr, zi, c.point, 0, k, &cancel);
                }
                canceller.join();
                // A bound for liveness, far above the few milliseconds it takes.
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            }
        }
    }
}

// A cancel during a run of either kind on either path ends it soon, colouring only the pixels
// it finished, as the reference does, and without the blur. No path stops cycles here: the
// inside runs until cancelled (a Julia row used to hold a cancel on the scalar path).
TEST(VectorKernel, CancelledRunColoursOnlyFinishedPixelsAndSkipsTheBlur) {
    PathGuard guard;
    for (FractalKind kind : {FractalKind::Mandelbrot, FractalKind::Julia}) {
        // Bands of fixed length, so that colours do not depend on the limit (the Julia
        // palettes have one band over the whole limit), and for a Julia set the seed 0,
        // whose inside is a disc (the default seed's is too thin to hold a pixel here).
        // Exponent 7: one step of an inside orbit is six products, so that a cancel seen
        // only between rows would wait for seconds.
        auto prepare = [kind](CFractal& r) {
            r.exponent = 7;
            r.customTable.intervalSize = 20;
            r.customTable.increment = 40;
            r.SelectPalette(-1);
            if (kind == FractalKind::Julia) {
                r.SetSeed(0, 0);
            }
        };
        auto reference = MakeRenderer(kind, 40, 30, nullptr);
        prepare(*reference);
        reference->iterations = 30000;
        SetKernelPath(KernelPath::Scalar);
        reference->Render(0, 1);
        for (KernelPath path : {KernelPath::Scalar, KernelPath::Vector}) {
            SCOPED_TRACE(testing::Message() << "julia " << (kind == FractalKind::Julia)
                                            << " vector " << (path == KernelPath::Vector));
            SetKernelPath(path);
            auto f = MakeRenderer(kind, 40, 30, nullptr);
            prepare(*f);
            f->iterations = std::numeric_limits<int>::max();
            f->blurMode = 2;
            const std::size_t bytes = 40 * 30 * 3;
            std::fill(f->pixels, f->pixels + bytes, std::uint8_t{7});
            std::thread canceller([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                f->cancel = true;
            });
            const auto start = std::chrono::steady_clock::now();
            f->Render(0, 1);
            canceller.join();
            // A bound for liveness only.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_TRUE(f->done);
            int coloured = 0;
            for (std::size_t i = 0; i < bytes; i += 3) {
                if (f->pixels[i] == 7 && f->pixels[i + 1] == 7 && f->pixels[i + 2] == 7) {
                    continue;
                }
                ++coloured;
                ASSERT_TRUE(std::equal(f->pixels + i, f->pixels + i + 3, reference->pixels + i))
                    << i / 3;
            }
            EXPECT_GT(coloured, 0);
        }
    }
}

// A cancel leaves a pair of mirror rows (Mandelbrot) or of opposite pixels (Julia) coloured
// together or not at all, and what it colours is the reference's. An orbit at the edge of the
// set, or in the Siegel disc of the seed taken, runs until the cancel (single-threaded, the
// columns after it wait).
TEST(MirrorRows, CancelledRunColoursPairsTogether) {
    PathGuard guard;
    for (FractalKind kind : {FractalKind::Mandelbrot, FractalKind::Julia}) {
        const bool julia = kind == FractalKind::Julia;
        SCOPED_TRACE(julia);
        auto prepare = [julia](CFractal& r) {
            r.customTable.intervalSize = 20;  // bands of fixed length: colours ignore the limit
            r.customTable.increment = 40;
            r.SelectPalette(-1);
            if (julia) {
                r.SetSeed(-0.390540870218399, -0.586787907346969);
            }
        };
        auto reference = MakeRenderer(kind, 40, 32, nullptr);
        prepare(*reference);
        reference->iterations = 30000;
        SetKernelPath(KernelPath::Scalar);
        reference->Render(0, 1);

        SetKernelPath(KernelPath::VectorWithShortcuts);
        auto f = MakeRenderer(kind, 40, 32, nullptr);
        prepare(*f);
        f->iterations = std::numeric_limits<int>::max();
        std::fill(f->pixels, f->pixels + 40 * 32 * 3, std::uint8_t{7});
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            f->cancel = true;
        });
        f->Render(0, 1);
        canceller.join();
        EXPECT_TRUE(f->done);
        const auto coloured = [&](int x, int y) {
            const std::uint8_t* p = f->pixels + (y * 40 + x) * 3;
            return !(p[0] == 7 && p[1] == 7 && p[2] == 7);
        };
        int count = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (coloured(x, y)) {
                    ++count;
                    const std::size_t i = (y * 40 + x) * 3;
                    ASSERT_TRUE(std::equal(f->pixels + i, f->pixels + i + 3, reference->pixels + i))
                        << x << " " << y;
                }
            }
        }
        EXPECT_GT(count, 0);
        EXPECT_LT(count, 40 * 32);
        // Mirror rows of a Mandelbrot column, or opposite pixels of a Julia set.
        const std::vector<int> columns =
            NegationPartners(40, [&](int x) { return julia ? ColumnRe(*f, x) : NAN; });
        const std::vector<int> rows = NegationPartners(32, [&](int y) { return RowIm(*f, y); });
        int pairs = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 40 && rows[y] >= 0; ++x) {
                const int px = julia ? columns[x] : x;
                if (px >= 0 && (px != x || rows[y] != y)) {
                    ++pairs;
                    EXPECT_EQ(coloured(x, y), coloured(px, rows[y])) << x << " " << y;
                }
            }
        }
        EXPECT_GT(pairs, 0);
    }
}

// Rows pair only with a row whose coordinate is their exact negation, each row in one place, as
// a search of every pair of rows finds them; the real axis and unmatched rows stay unpaired.
TEST(MirrorRows, RowsPairWithTheirExactNegation) {
    struct Case {
        double centerY;
        int height;
    };
    for (const Case c :
         {Case{0, 512}, Case{0.15625, 64}, Case{0, 151}, Case{0, 2}, Case{0.1, 64}}) {
        SCOPED_TRACE(testing::Message() << c.centerY << " " << c.height);
        CMandelbrot f(5, c.height, nullptr);
        f.SetView(-0.75, c.centerY, 64, 1, 2);
        const auto bits = [&](int y, double sign) {
            const double v = sign * RowIm(f, y);
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            return b;
        };
        std::size_t matched = 0;  // rows below the axis with a mirror somewhere
        for (int y = 0; y < c.height; ++y) {
            bool has = false;
            for (int m = 0; m < c.height; ++m) {
                has = has || (RowIm(f, y) < 0 && bits(m, 1) == bits(y, -1));
            }
            matched += has;
        }
        std::vector<int> seen(c.height, 0);
        std::size_t pairs = 0;
        for (const RowPlan& r : PlanRows(f, true)) {
            ++seen[r.row];
            if (r.mirror >= 0) {
                ++pairs;
                ++seen[r.mirror];
                EXPECT_EQ(bits(r.mirror, 1), bits(r.row, -1)) << r.row;
            }
        }
        EXPECT_EQ(pairs, matched);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.height);
        EXPECT_EQ(PlanRows(f, false).size(), static_cast<std::size_t>(c.height));
    }
}

// A step whose imaginary part cancels exactly gives +0 in an orbit and in its mirror alike, so
// the next arc tangent is pi in both and the two orbits part: here their counts differ. The
// polar kernel marks such orbits (and those starting on the axis), and the picture computes the
// mirror row of one instead of taking its colours.
TEST(MirrorRows, OrbitsMeetingTheAxisAreComputedNotCopied) {
    PathGuard guard;
    struct Crafted {
        double exponent, re, im;  // the first step's imaginary part is exactly 0
    };
    for (const Crafted c : {Crafted{2.5, -0.311699147003907, 0.91257311662361984},
                            Crafted{1.5, -0.64269168269537758, 0.43064879980643156}}) {
        SCOPED_TRACE(c.exponent);
        const KernelSetup k(256, c.exponent, false);
        double zr = c.re, zi = c.im, mr = c.re, mi = -c.im;
        ASSERT_NE(ReferenceOrbit(zr, zi, c.re, c.im, k), ReferenceOrbit(mr, mi, c.re, -c.im, k));

        std::vector<double> re = {c.re, c.re, -1, 0.3}, im = {c.im, -c.im, 0, 0.5};
        std::vector<int> counts(re.size());
        std::vector<std::uint8_t> touched(re.size(), 7);
        OrbitBatch b = MandelbrotBatch(re, im, counts, true);
        b.touchedAxis = touched.data();
        ASSERT_TRUE(IterateOrbitsBatch(b, k, nullptr));
        EXPECT_EQ(touched, (std::vector<std::uint8_t>{1, 1, 1, 0}));

        // The point over its mirror, as one pair of rows.
        auto f = MakeRenderer(FractalKind::Mandelbrot, 1, 2, nullptr);
        FractalView v = f->View();
        v.xMin = c.re;
        v.xMax = c.re + 1;
        v.yMin = -c.im;
        v.yMax = 3 * c.im;
        v.iterations = k.iterations;
        v.exponent = c.exponent;
        f->ApplyView(v);
        ASSERT_EQ(RowIm(*f, 1), c.im);
        ASSERT_EQ(PlanRows(*f, true).size(), 1u);
        SetKernelPath(KernelPath::Scalar);
        f->Render(0, 1);
        const std::vector<std::uint8_t> reference(f->pixels, f->pixels + 6);
        ASSERT_FALSE(std::equal(reference.begin(), reference.begin() + 3, reference.begin() + 3));
        SetKernelPath(KernelPath::VectorWithShortcuts);
        std::fill(f->pixels, f->pixels + 6, std::uint8_t{0});
        f->Render(0, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(f->pixels, f->pixels + 6), reference);
    }
}

// Mirror rows of polar orbits rest on the library: atan2 odd in y, sin odd and cos even, over
// the arguments the step gives them (the angles atan2 returns, times exponents of either sign).
// The negations are hidden from the compiler, which would otherwise assume the symmetry.
TEST(MirrorRows, TheLibrarysAngleFunctionsAreSymmetric) {
    const auto opaque = [](double v) {
        volatile double hidden = v;
        return hidden;
    };
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> scale(-60, 60);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> points = {
        {0, -1}, {1e-310, -1}, {1, -0.0}, {1, 0}, {1, -inf}, {inf, -1}, {inf, -inf}, {2, -1e300}};
    for (int i = 0; i < 100000; ++i) {
        points.emplace_back(std::ldexp(unit(random), scale(random)),
                            std::ldexp(unit(random), scale(random)));
        points.emplace_back(unit(random) * 2, unit(random) * 2);
    }
    for (const auto& [y, x] : points) {
        const double theta = std::atan2(y, x);
        ASSERT_TRUE(same(std::atan2(opaque(-y), x), -theta)) << y << " " << x;
        for (double p : {2.5, -2.0, 1.5, 1.0, -0.5, 1e9 + 0.5}) {
            const double a = p * theta, minus = opaque(-a);
            ASSERT_TRUE(same(std::sin(minus), -std::sin(a)) && same(std::cos(minus), std::cos(a)))
                << a;
        }
    }
}

}  // namespace

// QUILVANE_TARGET limits the instruction sets to the one named and those below it, so that a
// machine can be measured as one without its best; a name it does not know changes nothing.
TEST(VectorKernel, TheNamedTargetIsTheBestOneUsed) {
    ForceVectorKernelTarget(0);
    const std::string best = VectorKernelTarget();
    const std::vector<std::int64_t> here = VectorKernelTargetsHere();
    ASSERT_FALSE(here.empty());
    const auto chosenWith = [](const char* name) {
        setenv("QUILVANE_TARGET", name, 1);
        ForceVectorKernelTarget(0);
        std::string chosen = VectorKernelTarget();
        unsetenv("QUILVANE_TARGET");
        ForceVectorKernelTarget(0);
        return chosen;
    };
    for (std::int64_t target : here) {
        ForceVectorKernelTarget(target);
        const std::string name = VectorKernelTarget();
        EXPECT_EQ(chosenWith(name.c_str()), name);
    }
    EXPECT_EQ(chosenWith("NO_SUCH_TARGET"), best);
    EXPECT_EQ(VectorKernelTarget(), best);
}
