// A renderer that keeps its pixels' iteration values recolours from them: every picture it
// gives equals a fresh render's byte for byte, and it iterates again whenever the values could
// be stale.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/deep/deep_render.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/iteration_values.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/engine/simd_kernel.h"
#include "core/messages/private_messages.h"
#include "tests/core/engine/deep_scene.h"

using namespace winsys;

namespace {

std::vector<std::uint8_t> Picture(const CFractal& f) {
    return {f.pixels, f.pixels + static_cast<std::size_t>(f.width) * f.height * 3};
}

// What a renderer that keeps no values draws for f's settings.
std::vector<std::uint8_t> FreshPicture(const CFractal& f) {
    auto fresh = MakeRenderer(KindOf(f), f.width, f.height, nullptr, &f);
    fresh->Render(0, 1);
    return Picture(*fresh);
}

void InstallBands(CFractal& f, double intervalSize, double increment) {
    const std::uint8_t colors[] = {10, 20, 30, 200, 100, 0, 0, 250, 90, 255, 255, 255, 1, 2, 3};
    f.SetCustomPalette(colors, sizeof colors);
    f.customTable.intervalSize = intervalSize;
    f.customTable.increment = increment;
    f.SelectPalette(-1);
}

// Sets cancel on the renderer at its first progress step.
struct CancelAtFirstStep : RenderObserver {
    std::atomic<CFractal*> renderer{nullptr};
    void ProgressStep(const CFractal&) override {
        if (CFractal* r = renderer.exchange(nullptr)) {
            r->cancel = true;
        }
    }
    void PartEnded(const CFractal&, bool) override {}
};

struct Case {
    const char* name;
    FractalKind kind;
    double exponent;
    bool smooth;
    KernelPath path;
    bool onPool;  // four parts on four workers, else one part in this thread
};

class Recolouring : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        SetUiThread();
        SetKernelPath(GetParam().path);
        f = MakeRenderer(GetParam().kind, 96, 80, nullptr);
        f->KeepIterationValues();
        f->exponent = GetParam().exponent;
        f->smoothColoring = GetParam().smooth;
        if (GetParam().onPool) {
            f->batch = &batch;
        }
    }
    void TearDown() override { SetKernelPath(KernelPath::VectorWithShortcuts); }
    void Run() {
        f->StartRender();
        batch.WaitIdle();
        ASSERT_TRUE(f->done);
    }

    RenderThreadPool pool{4};
    RenderBatch batch{pool};
    std::unique_ptr<CFractal> f;
};

TEST_P(Recolouring, ColouringChangesRecolourLikeAFreshRender) {
    Run();
    EXPECT_EQ(Picture(*f), FreshPicture(*f));
    const std::vector<std::function<void(CFractal&)>> changes = {
        [](CFractal& r) { r.SelectPalette(1); },
        [](CFractal& r) { r.blurMode = 2; },
        [](CFractal& r) { InstallBands(r, 3.5, 1.25); },
        [](CFractal& r) { r.blurMode = 1; },  // blurred from fresh colours, not twice
        [](CFractal& r) { InstallBands(r, 0, 0); },
        [](CFractal& r) { r.SelectPalette(2); },
        [](CFractal& r) { r.blurMode = 0; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i](*f);
        EXPECT_TRUE(f->ColorsFromValues()) << i;
        Run();
        EXPECT_EQ(Picture(*f), FreshPicture(*f)) << i;
    }
}

TEST_P(Recolouring, ChangesOfWhatTheValuesDependOnIterateAgain) {
    Run();
    // The colouring method changes the values only at exponent 2, the one of smooth values.
    f->smoothColoring = !GetParam().smooth;
    EXPECT_EQ(f->ColorsFromValues(), GetParam().exponent != 2);
    f->smoothColoring = GetParam().smooth;
    const std::vector<std::function<void(CFractal&)>> changes = {
        [](CFractal& r) { ASSERT_TRUE(r.ZoomToRectangle(20, 10, 60, 50)); },
        [](CFractal& r) { r.iterations += 37; },
        [](CFractal& r) { r.StepBack(); },  // the older picture, not its values
        [](CFractal& r) { r.SetSeed(0.285, 0.01); },
        [](CFractal& r) { r.exponent += 1; },
        [](CFractal& r) { r.yMin -= 0.25; },
        [](CFractal& r) { r.SetSize(64, 120); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i](*f);
        const bool seedOfAMandelbrotSet = i == 3 && GetParam().kind == FractalKind::Mandelbrot;
        EXPECT_EQ(f->ColorsFromValues(), seedOfAMandelbrotSet) << i;
        f->SelectPalette(static_cast<int>(i % 2));
        Run();
        EXPECT_EQ(Picture(*f), FreshPicture(*f)) << i;
    }
}

TEST_P(Recolouring, ACancelledRunLeavesNoValuesToRecolourFrom) {
    // Column 0's notice stops the run: the rest of its part's columns are skipped.
    auto canceller = std::make_shared<CancelAtFirstStep>();
    f->observer = canceller;
    Run();
    ASSERT_TRUE(f->ColorsFromValues());

    // A cancelled recolouring keeps the values: they are still complete.
    f->SelectPalette(1);
    canceller->renderer = f.get();
    Run();
    EXPECT_NE(Picture(*f), FreshPicture(*f)) << "the run was not cut short";
    EXPECT_TRUE(f->ColorsFromValues());
    Run();
    EXPECT_EQ(Picture(*f), FreshPicture(*f));

    // A cancelled iteration of a new view leaves some values of it and many of the old one.
    ASSERT_TRUE(f->ZoomToRectangle(20, 10, 60, 50));
    canceller->renderer = f.get();
    Run();
    EXPECT_FALSE(f->ColorsFromValues());
    f->SelectPalette(0);
    Run();
    EXPECT_EQ(Picture(*f), FreshPicture(*f));
    EXPECT_TRUE(f->ColorsFromValues());
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndPaths, Recolouring,
    ::testing::Values(
        Case{"Mandelbrot", FractalKind::Mandelbrot, 2, false, KernelPath::VectorWithShortcuts,
             true},
        Case{"MandelbrotSmooth", FractalKind::Mandelbrot, 2, true, KernelPath::VectorWithShortcuts,
             true},
        Case{"MandelbrotScalarSmooth", FractalKind::Mandelbrot, 2, true, KernelPath::Scalar, false},
        Case{"MandelbrotFractional", FractalKind::Mandelbrot, 2.5, true,
             KernelPath::VectorWithShortcuts, true},
        Case{"MandelbrotCubeSmooth", FractalKind::Mandelbrot, 3, true, KernelPath::Vector, false},
        Case{"Julia", FractalKind::Julia, 2, false, KernelPath::VectorWithShortcuts, true},
        Case{"JuliaSmooth", FractalKind::Julia, 2, true, KernelPath::VectorWithShortcuts, false},
        Case{"JuliaFourthScalar", FractalKind::Julia, 4, false, KernelPath::Scalar, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A deep renderer keeps the deep path's values as they are and recolours from them.
TEST(DeepRecolouring, KeepsTheDeepValuesAndRecoloursLikeAFreshRender) {
    SetUiThread();
    RenderThreadPool pool{4};
    RenderBatch batch{pool};
    for (const bool smooth : {false, true}) {
        auto [view, settings] = DeepSceneAtI(smooth);
        auto make = [&] {
            auto f = MakeDeepRenderer(settings, view);
            f->batch = &batch;
            return f;
        };
        auto run = [&](CFractal& f) {
            f.StartRender();
            batch.WaitIdle();
        };
        auto f = make();
        f->KeepIterationValues();
        run(*f);
        const IterationValues* kept = f->CompleteValues();
        ASSERT_NE(kept, nullptr);
        const std::vector<double> expected = DeepValues(view, 48, 40, smooth, 1);
        ASSERT_GT(std::set<double>(expected.begin(), expected.end()).size(), 20u)
            << "a view of many bands";
        for (int x = 0; x < 48; ++x) {
            for (int y = 0; y < 40; ++y) {
                ASSERT_EQ(kept->Column(x)[y], expected[static_cast<std::size_t>(y) * 48 + x])
                    << x << "," << y;
            }
        }
        f->SelectPalette(2);
        ASSERT_TRUE(f->ColorsFromValues());
        run(*f);
        settings.coloring.paletteIndex = 2;
        auto fresh = make();
        run(*fresh);
        EXPECT_EQ(Picture(*f), Picture(*fresh)) << smooth;
    }
}

}  // namespace
