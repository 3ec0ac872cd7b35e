/*
 * Computes small animations on a shared pool and compares their frames byte for byte with pictures
 * rendered alone from the same parameters. ComputeAll connects the watcher, starts the work and
 * returns once the frames are counted and the workers are idle, so frames are read only after it.
 * The remaining tests cover rebuilding, refusal, destruction in the middle of rendering, and the
 * store that holds one animation at a time. The memory test relies on the counting operator new to
 * show that old frames go before new ones are made.
 */
#include "core/anim/anim_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/anim/animation_store.h"
#include "core/anim/frame_rules.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/core/anim/compute_watcher.h"
#include "tests/core/anim/live_memory.h"

using namespace winsys;

namespace {

// The picture of one frame rendered alone, as a copy of source given the frame's parameters.
template <typename SetUp>
PixelBuffer Alone(FractalKind kind, const CFractal* source, int width, int height, SetUp setUp) {
    // With a null source the renderer keeps the defaults of its kind. The set-up runs after the
    // copy from source, so the frame's own parameters win over the copied ones.
    auto r = MakeRenderer(kind, width, height, nullptr, source);
    setUp(*r);
    r->Render(0, 1);
    // The renderer dies with this function, so its buffer is moved out instead of being pointed
    // to.
    return std::move(r->ownPixels);
}

bool SamePixels(const CFractal& frame, const PixelBuffer& picture) {
    // Sizes are compared first, so memcmp never reads past the shorter buffer.
    return frame.ownPixels.byteCount() == picture.byteCount() &&
           std::memcmp(frame.ownPixels.data(), picture.data(), picture.byteCount()) == 0;
}

// A main view that differs from the defaults in view, palette and colouring.
std::unique_ptr<CFractal> Source() {
    // Zero by zero, because the source only lends its parameters and is never rendered here. The
    // frames take their size from the animation's resolution.
    auto source = MakeRenderer(FractalKind::Mandelbrot, 0, 0, nullptr);
    source->SetView(-0.7, 0.2, 80, 2.5, 2);
    source->SelectPalette(1);
    source->smoothColoring = 1;
    return source;
}

PathKey Key(double cx, double cy, double zoom, int iterations, double exponent) {
    return PlacedView(cx, cy, zoom, iterations, exponent);
}

}  // namespace

// The pool and the watcher are members, so they outlive the animations that the tests create as
// locals. The frames' workers run on the one, and the other is handed out through a pointer that
// does not own it.
class AnimObject : public ::testing::Test {
  protected:
    void SetUp() override { SetUiThread(); }
    RenderThreadPool pool{6};
    ComputeWatcher watcher;
};

TEST_F(AnimObject, ExponentFramesAreTheSourcePictureWithTheFramesExponent) {
    auto source = Source();
    CExpAnimObject anim(pool, *source, 5, 30, 2, 3, nullptr, 0);
    EXPECT_EQ(anim.kind, CAnimObject::kExponent);
    EXPECT_EQ(anim.frameCount, 5);
    EXPECT_EQ(anim.fractalKind, FractalKind::Mandelbrot);
    EXPECT_FALSE(anim.Complete());
    ComputeAll(anim, watcher);
    EXPECT_EQ(anim.framesDone, 5);
    EXPECT_EQ(anim.nextFrame, 5);
    // Each of the five frames reports ten progress steps.
    EXPECT_EQ(watcher.steps, 5 * 10);
    source->SetView(0, 0, 10, 1, 2);  // the frames were copies: later changes do not matter
    // A fresh source with the old values, because the one the frames were copied from has just
    // been changed.
    auto original = Source();
    for (int k = 0; k < 5; ++k) {
        const CFractal& frame = *anim.frames[static_cast<std::size_t>(k)];
        EXPECT_EQ(frame.width, 320);
        // Five frames from 2 to 3 divide the range by four: 2, 2.25, 2.5, 2.75, 3.
        EXPECT_EQ(frame.exponent, ExponentOfFrame(2, 3, 5, k));
        EXPECT_TRUE(SamePixels(
            frame, Alone(FractalKind::Mandelbrot, original.get(), 320, 256,
                         [&](CFractal& f) { f.exponent = ExponentOfFrame(2, 3, 5, k); })))
            << "frame " << k;
    }
}

TEST_F(AnimObject, MoveFramesFollowThePathOverAJuliaSource) {
    ZoomPath path;
    path.Clear();
    path.AddKey(Key(0, 0, 1, 64, 2));
    path.AddKey(Key(0.2, 0.1, 3, 100, 2));
    path.AddKey(Key(0.25, 0.12, 8, 150, 3));
    auto source = MakeRenderer(FractalKind::Julia, 0, 0, nullptr);
    source->SetSeed(-0.8, 0.156);
    source->zoom = 1.5;
    CMoveAnimObject anim(pool, *source, path, 24, 4, 3, nullptr, 0);
    EXPECT_EQ(anim.kind, CAnimObject::kMove);
    // Three keys make two segments of four frames each.
    EXPECT_EQ(anim.frameCount, 8);
    ComputeAll(anim, watcher);
    EXPECT_EQ(anim.segment, 2);
    for (int k = 0; k < 8; ++k) {
        const CFractal& frame = *anim.frames[static_cast<std::size_t>(k)];
        // Seed and zoom come from the source. The keys carry zooms of their own, 1, 3 and 8, but
        // the frames keep 1.5.
        EXPECT_EQ(frame.View().seedX, -0.8);
        EXPECT_EQ(frame.zoom, 1.5);
        const FractalView view = MoveFrameView(path, 3, 4, k);
        EXPECT_TRUE(SamePixels(frame, Alone(FractalKind::Julia, source.get(), 320, 256,
                                            [&](CFractal& f) { ApplyMoveFrame(f, view); })))
            << "frame " << k;
    }
    // The last frame lands exactly on the third key, with no rounding left over from the blend.
    EXPECT_EQ(anim.frames[7]->xMin, path.KeyAt(2).view.xMin);
    EXPECT_EQ(anim.frames[7]->iterations, 150);

    // A new recording with four keys: the rebuild takes the new count.
    path.AddKey(Key(0.26, 0.12, 12, 150, 3));
    // Rebuild is given no path. It reads the caller's path again, which must therefore outlive the
    // animation. Four keys with two frames between them make 3 x 2 = 6 frames.
    anim.Rebuild(0, 2, *source);
    EXPECT_EQ(anim.stepCount, 4);
    EXPECT_EQ(anim.frameCount, 6);
    EXPECT_EQ(anim.framesDone, 0);
    EXPECT_EQ(anim.fps, 24);
}

TEST_F(AnimObject, JuliaFramesHaveTheDefaultsAndTheSeedOfTheirFrame) {
    auto path = MakeDefaultSeedPath();
    path->framesPerSegment = 6;
    CJuliaAnimObject anim(pool, *path, 25, 1, 0, nullptr);
    EXPECT_EQ(anim.kind, CAnimObject::kJulia);
    EXPECT_EQ(anim.frameCount, 6);
    EXPECT_EQ(anim.frames[0]->iterations, 128);  // 1 keeps the default limit
    ComputeAll(anim, watcher);
    for (int k = 0; k < 6; ++k) {
        // The expected picture has no source, so everything but the seed must be a Julia default.
        const PlanePoint seed = JuliaFrameSeed(*path, k);
        EXPECT_TRUE(SamePixels(*anim.frames[static_cast<std::size_t>(k)],
                               Alone(FractalKind::Julia, nullptr, 320, 256,
                                     [&](CFractal& f) { f.SetSeed(seed.x, seed.y); })))
            << "frame " << k;
    }
    // Resolution 1 is 640 wide. The rebuilt frames exist at once but are not computed until
    // Compute runs again.
    anim.Rebuild(1, 500);
    EXPECT_EQ(anim.frames[0]->iterations, 500);
    EXPECT_EQ(anim.frames[0]->width, 640);
    EXPECT_FALSE(anim.Complete());
}

TEST_F(AnimObject, RefusesFramesThatCannotBeMadeAndLeavesTheAnimationAsItWas) {
    auto source = Source();
    // Caught by hand and not with EXPECT_THROW, because the wording is checked too. A million
    // frames of 800 x 640 x 3 bytes come to about 1.5e12 bytes.
    try {
        CExpAnimObject huge(pool, *source, 1000000, 24, 2, 3, nullptr, 2);
        FAIL() << "a terabyte of frames was made";
    } catch (const AnimationError& e) {
        EXPECT_STREQ(e.what(), "Not enough memory for 1000000 frames of 800 x 640");
    }

    ZoomPath path;
    path.Clear();
    path.AddKey(Key(0, 0, 1, 64, 2));
    path.AddKey(Key(0, 0, 2, 64, 2));
    path.AddKey(Key(0, 0, 3, 64, 2));
    EXPECT_THROW(CMoveAnimObject(pool, *source, path, 24, 2000000000, 3, nullptr, 0),
                 AnimationError);  // 4e9 frames overflow 32 bits

    // The frame count is the points less one, times the frames per segment, so a single point
    // gives no frames at all.
    SeedPath onePoint;
    onePoint.Append(0, 0);
    EXPECT_THROW(CJuliaAnimObject(pool, onePoint, 24, 128, 0, nullptr), AnimationError);

    CExpAnimObject anim(pool, *source, 3, 24, 2, 3, nullptr, 0);
    ComputeAll(anim, watcher);
    // Kept to show that the refused rebuild leaves the very same frame objects in place, not
    // merely equal ones.
    CFractal* first = anim.frames[0].get();
    EXPECT_THROW(anim.Rebuild(2, 1000000, 2, 4, *source), AnimationError);
    EXPECT_TRUE(anim.Complete());
    EXPECT_EQ(anim.frames[0].get(), first);
    // Neither the new final exponent 4 nor the new resolution 2 was stored before the refusal.
    EXPECT_EQ(anim.finalExponent, 3);
    EXPECT_EQ(anim.resolution, 0);

    // The main view became a Julia set: the rebuilt frames copy it as it is now.
    auto julia = MakeRenderer(FractalKind::Julia, 0, 0, nullptr);
    julia->SetSeed(0.3, 0.6);
    anim.Rebuild(0, 2, 2, 3, *julia);
    EXPECT_EQ(anim.fractalKind, FractalKind::Julia);
    EXPECT_EQ(anim.frames[1]->View().seedX, 0.3);
}

TEST_F(AnimObject, CancelThenDestroyWhileWorkersRender) {
    // Slow frames: many iterations of a fractional exponent, so workers are busy at the end.
    auto source = Source();
    source->iterations = 20000;
    source->exponent = 2.5;
    // The second pass skips the cancel, so destruction alone has to stop the frames still being
    // rendered.
    for (bool cancelFirst : {true, false}) {
        auto path = MakeDefaultSeedPath();
        auto julia = std::make_unique<CJuliaAnimObject>(pool, *path, 24, 20000, 0, nullptr);
        julia->Compute();
        auto exp = std::make_unique<CExpAnimObject>(pool, *source, 24, 24, 2.5, 3.5, nullptr, 0);
        exp->Compute();
        // Gives the workers time to get into the frames, so that the cancel or the destruction
        // meets running work.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (cancelFirst) {
            exp->CancelCompute();
            julia->CancelCompute();
        }
        exp.reset();
        julia.reset();
        // Checked with no wait in between: the destructors must not return while a worker still
        // uses their frames.
        EXPECT_TRUE(pool.AllIdle());
    }
}

TEST_F(AnimObject, StoreReplacesTheAnimationInMemory) {
    auto source = Source();
    AnimationStore store;
    store.seedPath = MakeDefaultSeedPath();
    // Null both for an empty store and, further down, for an animation of another type.
    EXPECT_EQ(store.CurrentAs<CExpAnimObject>(), nullptr);
    store.Replace<CExpAnimObject>(pool, *source, 3, 24, 2, 3, nullptr, 0);
    ASSERT_NE(store.CurrentAs<CExpAnimObject>(), nullptr);
    CJuliaAnimObject& julia =
        store.Replace<CJuliaAnimObject>(pool, *store.seedPath, 24, 128, 0, nullptr);
    EXPECT_EQ(store.currentAnimation.get(), &julia);
    EXPECT_EQ(store.CurrentAs<CExpAnimObject>(), nullptr);
    EXPECT_THROW(store.Replace<CExpAnimObject>(pool, *source, 1000000, 24, 2, 3, nullptr, 2),
                 AnimationError);
    // Unlike a refused Rebuild, a refused Replace leaves nothing: the old animation went before
    // the new one was tried, and the reference to it above is dead.
    EXPECT_EQ(store.currentAnimation, nullptr);
}

TEST_F(AnimObject, RebuildAndReplacementDestroyEveryFrameBeforeMakingNewOnes) {
    auto source = Source();
    // One frame is 1,536,000 bytes, so the twenty hold at least 30,720,000.
    const std::size_t frameBytes = 800 * 640 * 3;
    const std::size_t before = live_memory::Live();
    AnimationStore store;
    auto& first = store.Replace<CExpAnimObject>(pool, *source, 20, 24, 2, 3, nullptr, 2);
    const std::size_t held = live_memory::Live() - before;
    EXPECT_GE(held, 20 * frameBytes);
    // Holding old and new frames at once would take twice as much.
    live_memory::ResetPeak();
    first.Rebuild(2, 20, 2, 4, *source);
    // Two frames of slack allow for temporary memory, while a second full set of twenty would go
    // far beyond it.
    EXPECT_LT(live_memory::Peak() - before, held + 2 * frameBytes);
    EXPECT_LT(live_memory::Live() - before, held + frameBytes);

    live_memory::ResetPeak();
    // Destroys the animation that first refers to, so first must not be used from here on.
    store.Replace<CExpAnimObject>(pool, *source, 20, 24, 2, 3, nullptr, 2);
    EXPECT_LT(live_memory::Peak() - before, held + 2 * frameBytes);
    store.currentAnimation.reset();
    EXPECT_LT(live_memory::Live() - before, frameBytes);
}
