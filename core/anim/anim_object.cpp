#include "core/anim/anim_object.h"

#include <new>

#include "core/anim/frame_memory.h"
#include "core/anim/frame_rules.h"
#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"

namespace {

int CheckedResolution(int resolution) {
    if (resolution < 0 || resolution >= static_cast<int>(kAnimFrameSizes.size())) {
        throw AnimationError("Unknown frame size " + std::to_string(resolution));
    }
    return resolution;
}

}  // namespace

CAnimObject::CAnimObject(RenderThreadPool& pool, int kind_, int fps_, winsys::HWND ownerWindow_,
                         int resolution_)
    : fps(fps_),
      resolution(CheckedResolution(resolution_)),
      ownerWindow(ownerWindow_),
      kind(kind_),
      batch_(pool) {}

CAnimObject::~CAnimObject() = default;

void CAnimObject::SetNotificationWindow(winsys::HWND window) {
    for (auto& frame : frames) {
        frame->notifyWindow = window;
    }
}

bool CAnimObject::CountFrameDone() {
    ++framesDone;
    return Complete();
}

void CAnimObject::CancelCompute() {
    batch_.CancelJobs();
}

bool CAnimObject::Idle() {
    return batch_.Idle();
}

void CAnimObject::WaitIdle() {
    batch_.WaitIdle();
}

void CAnimObject::MakeFrames(FractalKind fractalKind, std::int64_t count, int resolution_,
                             const CFractal* source) {
    const AnimFrameSize size =
        kAnimFrameSizes[static_cast<std::size_t>(CheckedResolution(resolution_))];
    if (count < 1) {
        throw AnimationError("An animation needs at least one frame");
    }
    const std::uint64_t present = FrameBytes(frameCount, frameWidth(), frameHeight());
    if (const std::string problem =
            FrameMemoryProblem(count, size.width, size.height, AvailableMemory(), present);
        !problem.empty()) {
        throw AnimationError(problem);
    }
    CancelCompute();
    WaitIdle();
    frames.clear();
    frameCount = 0;
    framesDone = 0;
    nextFrame = 0;
    resolution = resolution_;
    try {
        std::vector<std::unique_ptr<CFractal>> made;
        made.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            made.push_back(MakeRenderer(fractalKind, size.width, size.height, ownerWindow, source));
        }
        frames = std::move(made);
        frameCount = static_cast<int>(count);
    } catch (const std::bad_alloc&) {
        throw AnimationError(NotEnoughMemoryText(count, size.width, size.height));
    }
}

void CAnimObject::BeginQueue() {
    CancelCompute();
    WaitIdle();
    batch_.ClearJobs();
    nextFrame = 0;
    framesDone = 0;
}

void CAnimObject::Queue(CFractal& frame) {
    batch_.AddJob(&frame, 1);
    ++nextFrame;
}

void CAnimObject::StartQueue() {
    batch_.StartJobs();
}

// Exponent animation.

CExpAnimObject::CExpAnimObject(RenderThreadPool& pool, const CFractal& source, int frameCount_,
                               int fps_, double initialExponent_, double finalExponent_,
                               winsys::HWND ownerWindow_, int resolution_)
    : CAnimObject(pool, kExponent, fps_, ownerWindow_, resolution_),
      initialExponent(initialExponent_),
      finalExponent(finalExponent_),
      fractalKind(KindOf(source)) {
    MakeFrames(fractalKind, frameCount_, resolution_, &source);
}

void CExpAnimObject::Rebuild(int resolution_, int frameCount_, double initialExponent_,
                             double finalExponent_, const CFractal& source) {
    // A copy of a renderer is of its kind: the main view may have changed kind since.
    MakeFrames(KindOf(source), frameCount_, resolution_, &source);
    fractalKind = KindOf(source);
    initialExponent = initialExponent_;
    finalExponent = finalExponent_;
}

void CExpAnimObject::Compute() {
    BeginQueue();
    for (int i = 0; i < frameCount; ++i) {
        CFractal& frame = *frames[static_cast<std::size_t>(nextFrame)];
        frame.exponent = ExponentOfFrame(initialExponent, finalExponent, frameCount, nextFrame);
        Queue(frame);
    }
    StartQueue();
}

// Zoom animation.

namespace {

std::int64_t MoveFrameCount(int stepCount, int framesPerStep) {
    if (stepCount < 2) {
        throw AnimationError("A zoom animation needs at least two steps");
    }
    if (framesPerStep < 1) {
        throw AnimationError("A zoom animation needs at least one frame between steps");
    }
    return (static_cast<std::int64_t>(stepCount) - 1) * framesPerStep;
}

}  // namespace

CMoveAnimObject::CMoveAnimObject(RenderThreadPool& pool, const CFractal& source,
                                 const ZoomPath& path_, int fps_, int framesPerStep_,
                                 int stepCount_, winsys::HWND ownerWindow_, int resolution_)
    : CAnimObject(pool, kMove, fps_, ownerWindow_, resolution_),
      fractalKind(KindOf(source)),
      framesPerStep(framesPerStep_),
      stepCount(stepCount_),
      path(&path_) {
    if (stepCount > path->keyCount()) {
        throw AnimationError("The zoom path has fewer keys than the animation's steps");
    }
    MakeFrames(fractalKind, MoveFrameCount(stepCount, framesPerStep), resolution_, &source);
}

void CMoveAnimObject::Rebuild(int resolution_, int framesPerStep_, const CFractal& source) {
    const int steps = path->keyCount();
    MakeFrames(KindOf(source), MoveFrameCount(steps, framesPerStep_), resolution_, &source);
    fractalKind = KindOf(source);
    framesPerStep = framesPerStep_;
    stepCount = steps;
    segment = 0;
    frameInSegment = 0;
}

void CMoveAnimObject::Compute() {
    BeginQueue();
    segment = 0;
    frameInSegment = 0;
    for (int i = 0; i < frameCount; ++i) {
        CFractal& frame = *frames[static_cast<std::size_t>(nextFrame)];
        ApplyMoveFrame(frame, MoveFrameView(*path, stepCount, framesPerStep, nextFrame));
        Queue(frame);
        if (++frameInSegment == framesPerStep) {
            ++segment;
            frameInSegment = 0;
        }
    }
    StartQueue();
}

// Julia animation.

namespace {

std::int64_t JuliaFrameCount(const SeedPath& path) {
    if (path.pointCount() < 2) {
        throw AnimationError("The seed path needs at least two points");
    }
    if (path.framesPerSegment < 1) {
        throw AnimationError("A Julia animation needs at least one frame between points");
    }
    return path.FrameCount();
}

}  // namespace

CJuliaAnimObject::CJuliaAnimObject(RenderThreadPool& pool, const SeedPath& seedPath_, int fps_,
                                   int iterations_, int resolution_, winsys::HWND ownerWindow_)
    : CAnimObject(pool, kJulia, fps_, ownerWindow_, resolution_),
      iterations(iterations_),
      seedPath(&seedPath_) {
    Rebuild(resolution_, iterations_);
}

void CJuliaAnimObject::Rebuild(int resolution_, int iterations_) {
    MakeFrames(FractalKind::Julia, JuliaFrameCount(*seedPath), resolution_, nullptr);
    iterations = iterations_;
    framesPerSegment = seedPath->framesPerSegment;
    if (iterations > 1) {
        for (auto& frame : frames) {
            frame->iterations = iterations;
        }
    }
}

void CJuliaAnimObject::Compute() {
    BeginQueue();
    for (int i = 0; i < frameCount; ++i) {
        CFractal& frame = *frames[static_cast<std::size_t>(nextFrame)];
        const PlanePoint seed = JuliaFrameSeed(*seedPath, nextFrame);
        frame.SetSeed(seed.x, seed.y);
        Queue(frame);
    }
    StartQueue();
}
