/*
 * Checks the vector orbit kernel against the scalar one at two levels. Whole pictures go through
 * the render pool and are compared byte for byte, while hand-built batches go straight to
 * IterateOrbitsVector and are compared orbit by orbit with IterateOrbit. Two further tests cancel
 * work midway and look at what is left behind. The path that renderers use is global state set by
 * SetKernelPath, so the tests that switch it hold a PathGuard; the direct batches pick their mode
 * through their own shortcuts field instead.
 */
#include "engine/simd_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/julia.h"
#include "engine/mandelbrot.h"
#include "engine/render_pool.h"
#include "winsys/message_core.h"

namespace {

// Restores the path on scope exit, also when an ASSERT returns early. It sets a fixed path, not
// the one found on entry.
struct PathGuard {
    ~PathGuard() { SetKernelPath(KernelPath::VectorWithShortcuts); }
};

// kViews fills this by position, so reordering the fields changes what the table means.
struct View {
    const char* name;
    bool julia;
    double exponent;
    bool smooth;
    double centerX, centerY, zoom;
    int iterations;
};

std::unique_ptr<CFractal> RendererOf(const View& v) {
    // 83 and 61 are odd, so neither rows nor columns divide evenly into vectors of 2, 4 or 8.
    std::unique_ptr<CFractal> f =
        MakeRenderer(v.julia ? FractalKind::Julia : FractalKind::Mandelbrot, 83, 61, nullptr);
    f->SetView(v.centerX, v.centerY, v.iterations, v.zoom, v.exponent);
    f->smoothColoring = v.smooth;
    return f;
}

// Sets the path before any work is queued, then waits for the batch to go idle, since the pixels
// are complete only then. The result is a copy of 83 * 61 * 3 = 15189 bytes, taken while the
// renderer still owns them. The renderer is declared last and so is destroyed before the batch and
// pool it uses.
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
// the limit, running to the limit, exact cycles, and limits below five steps.
const View kViews[] = {
    {"MandelbrotDefault", false, 2, false, -0.75, 0, 1, 64},
    {"MandelbrotDefaultSmooth", false, 2, true, -0.75, 0, 1, 64},
    {"MandelbrotBoundary", false, 2, false, -0.743643887037151, 0.131825904205330, 3e4, 3000},
    {"MandelbrotBoundarySmooth", false, 2, true, -0.743643887037151, 0.131825904205330, 3e4, 3000},
    {"MandelbrotTinyLimit", false, 2, true, -0.75, 0, 1, 3},
    {"MandelbrotCube", false, 3, false, 0, 0, 1, 200},
    {"MandelbrotCubeSmoothFlag", false, 3, true, 0.1, 0.4, 4, 300},
    {"MandelbrotFourth", false, 4, false, 0, 0, 1, 100},
    {"MandelbrotSeventh", false, 7, false, 0, 0, 1, 100},
    {"JuliaDefault", true, 2, false, 0, 0, 1, 128},
    {"JuliaDeepSmooth", true, 2, true, 0.05, 0.3, 50, 2000},
    {"JuliaCube", true, 3, false, 0, 0, 1, 400},
    {"JuliaFourthSmoothFlag", true, 4, true, 0, 0, 1, 150},
};

class VectorPictures : public ::testing::TestWithParam<View> {};

TEST_P(VectorPictures, EqualTheScalarPicturesForEveryWorkerCount) {
    PathGuard guard;
    winsys::SetUiThread();
    const View& v = GetParam();
    // The reference is rendered once, scalar on one worker; the loops then compare eight vector
    // renders with it.
    const auto reference = RenderOnPool(v, KernelPath::Scalar, 1);
    for (unsigned workers : {1u, 2u, 3u, 8u}) {
        for (KernelPath path : {KernelPath::Vector, KernelPath::VectorWithShortcuts}) {
            EXPECT_EQ(RenderOnPool(v, path, workers), reference)
                << "workers " << workers << " shortcuts " << (path != KernelPath::Vector);
        }
    }
}

// The View's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Views, VectorPictures, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

// Single orbits whose ends are easy to get wrong, in batches whose sizes do not fill the
// vectors evenly.
TEST(VectorKernel, OrbitsMatchTheReferenceCountsAndFinalValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With exponent 2, -1 alternates between 0 and -1, -2 goes to 2 and stays there, 0.25 creeps
    // towards 0.5 without escaping, and squaring 1e300 overflows to infinity.
    const std::vector<std::pair<double, double>> points = {
        {2, 0},       {0, 0},         {-1, 0},         {-2, 0},      {0, 1},     {0.25, 0},
        {-0.75, 0.1}, {1e300, 0},     {-1e200, 1e200}, {nan, 0},     {0.3, 0.5}, {-0.1, 0.651},
        {0.2501, 0},  {-1.401155, 0}, {0.27, 0.0054},  {-0.5, 0.56},
    };
    for (double exponent : {2.0, 3.0, 4.0, 6.0}) {
        // The limits lie below, at and just above five steps, then far beyond.
        for (int iterations : {1, 5, 6, 7, 50, 1000}) {
            const KernelSetup k(iterations, exponent, true);
            for (std::size_t n : {std::size_t{1}, std::size_t{3}, points.size()}) {
                std::vector<double> re(n), im(n), fr(n), fi(n);
                std::vector<int> counts(n);
                for (std::size_t p = 0; p < n; ++p) {
                    re[p] = points[p].first;
                    im[p] = points[p].second;
                }
                for (bool shortcuts : {false, true}) {
                    OrbitBatch b;
                    b.count = static_cast<int>(n);
                    // Start and c share one array, so each orbit begins at z = c, as the scalar
                    // call below does.
                    b.startRe = b.cRe = re.data();
                    b.startIm = b.cIm = im.data();
                    b.counts = counts.data();
                    b.finalRe = fr.data();
                    b.finalIm = fi.data();
                    b.shortcuts = shortcuts;
                    ASSERT_TRUE(IterateOrbitsVector(b, k, nullptr));
                    for (std::size_t p = 0; p < n; ++p) {
                        // IterateOrbit advances zr and zi in place, so each point needs fresh
                        // copies; they then hold the reference's final value.
                        double zr = re[p], zi = im[p];
                        int count = exponent == 2 ? IterateOrbit<PowerRule::Square>(
                                                        zr, zi, re[p], im[p], k, nullptr)
                                                  : IterateOrbit<PowerRule::Multiply>(
                                                        zr, zi, re[p], im[p], k, nullptr);
                        SCOPED_TRACE(testing::Message() << "p " << exponent << " limit "
                                                        << iterations << " point " << p);
                        ASSERT_EQ(counts[p], count);
                        // Final values matter only for escaped orbits.
                        if (count < iterations) {
                            // Compared exactly, without a tolerance: the vector path must round
                            // just as the scalar one does.
                            EXPECT_EQ(FinalValue(count, fr[p], fi[p], k),
                                      FinalValue(count, zr, zi, k));
                        }
                    }
                }
            }
        }
    }
}

TEST(VectorKernel, CancelStopsTheBatchAndLeavesItsPixelsUnfinished) {
    // With z and c both 0 the orbit stays at 0 and never escapes, so only the limit of 1 << 30 or
    // the cancel flag can end it.
    std::vector<double> re(40, 0.0), im(40, 0.0);
    std::vector<int> counts(40);
    OrbitBatch b;
    b.count = 40;
    b.startRe = b.cRe = re.data();
    b.startIm = b.cIm = im.data();
    b.counts = counts.data();
    b.shortcuts = false;  // these orbits would otherwise end at once as cycles
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(IterateOrbitsVector(b, KernelSetup(1 << 30, 2, false), &cancel));
    for (int c : counts) {
        // -2 marks an orbit whose batch returned before it was finished.
        EXPECT_EQ(c, -2);
    }
}

TEST(VectorKernel, CancelledRunColoursOnlyFinishedPixelsAndSkipsTheBlur) {
    PathGuard guard;
    CMandelbrot reference(40, 30, nullptr);
    // The two runs have different limits, so the comparison relies on an escaped pixel's colour
    // not depending on the limit.
    reference.iterations = 100000;
    SetKernelPath(KernelPath::Scalar);
    reference.Render(0, 1);

    SetKernelPath(KernelPath::Vector);  // no cycle detection: the inside runs until cancelled
    CMandelbrot f(40, 30, nullptr);
    f.iterations = 1 << 30;
    // The reference has no blur mode set, so blurring the cancelled picture would mix neighbouring
    // pixels and break the equality below.
    f.blurMode = 2;
    const std::size_t bytes = 40 * 30 * 3;
    // 7, 7, 7 marks pixels the run never wrote; the loop below skips them.
    std::fill(f.pixels, f.pixels + bytes, std::uint8_t{7});
    // Render blocks this thread, so the flag has to be raised from another one.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f.cancel = true;
    });
    f.Render(0, 1);
    canceller.join();
    EXPECT_TRUE(f.done);
    int coloured = 0;
    for (std::size_t i = 0; i < bytes; i += 3) {
        if (f.pixels[i] == 7 && f.pixels[i + 1] == 7 && f.pixels[i + 2] == 7) {
            continue;
        }
        ++coloured;
        ASSERT_TRUE(std::equal(f.pixels + i, f.pixels + i + 3, reference.pixels + i)) << i / 3;
    }
    // Without this the test would pass even if no pixel had been compared.
    EXPECT_GT(coloured, 0);
}

}  // namespace
