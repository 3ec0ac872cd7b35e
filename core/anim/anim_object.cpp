/*
 * Makes and computes the frames of three kinds of animation: over an exponent, along a zoom path
 * and along a path of Julia seeds. The base class owns the frame renderers and a batch of jobs on
 * the given thread pool. A derived class works out a frame count, lets MakeFrames replace the
 * frames, and in Compute hands its own description to ComputeFrames. The jobs point at the frames,
 * so the batch has to be cancelled and idle before frames are destroyed. MakeFrames checks a
 * request before it touches the old frames, and the derived classes update their fields only once
 * it has returned.
 */
#include "core/anim/anim_object.h"

#include <new>

#include "core/anim/frame_memory.h"
#include "core/anim/frame_rules.h"
#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "core/engine/renderers.h"

namespace {

// Returns its argument so that it can stand in an initialiser list or an index: kAnimFrameSizes is
// then never read with an unknown index.
int CheckedResolution(int resolution) {
    if (!IsFrameSizeIndex(resolution)) {
        throw AnimationError("Unknown frame size " + std::to_string(resolution));
    }
    return resolution;
}

}  // namespace

CAnimObject::CAnimObject(RenderThreadPool& pool, AnimationKind kind_, int fps_,
                         winsys::HWND ownerWindow_, int resolution_)
    : fps(fps_),
      resolution(CheckedResolution(resolution_)),
      ownerWindow(ownerWindow_),
      kind(kind_),
      batch_(pool) {}

CAnimObject::~CAnimObject() = default;

// Reaches the frames that exist now; the stored pointer is for those MakeFrames makes later.
void CAnimObject::SetObserver(std::shared_ptr<RenderObserver> observer) {
    observer_ = std::move(observer);
    for (auto& frame : frames) {
        frame->observer = observer_;
    }
}

// Counts first, so that Complete already sees the frame just finished.
bool CAnimObject::CountFrameDone() {
    ++framesDone;
    return Complete();
}

// Only asks the batch to stop. Code that goes on to change the frames has to call WaitIdle
// afterwards, as MakeFrames and BeginQueue do.
void CAnimObject::CancelCompute() {
    batch_.CancelJobs();
}

bool CAnimObject::Idle() {
    return batch_.Idle();
}

void CAnimObject::WaitIdle() {
    batch_.WaitIdle();
}

// Takes the settings by value because it overwrites their size with that of the chosen resolution.
void CAnimObject::MakeFrames(RendererSettings settings, std::int64_t count, int resolution_) {
    const AnimFrameSize size =
        kAnimFrameSizes[static_cast<std::size_t>(CheckedResolution(resolution_))];
    settings.width = size.width;
    settings.height = size.height;
    if (count < 1) {
        throw AnimationError("An animation needs at least one frame");
    }
    // The memory of the current frames enters the check because they are freed before the new ones
    // are made.
    const std::uint64_t present = FrameBytes(frameCount, frameWidth(), frameHeight());
    if (const std::string problem =
            FrameMemoryProblem(count, size.width, size.height, AvailableMemory(), present);
        !problem.empty()) {
        throw AnimationError(problem);
    }
    // A job still running would go on using a renderer that the clear below destroys.
    CancelCompute();
    WaitIdle();
    frames.clear();
    // Reset before the allocation, so that running out of memory leaves a consistent animation
    // without frames rather than counts of frames that are gone.
    frameCount = 0;
    framesDone = 0;
    nextFrame = 0;
    resolution = resolution_;
    try {
        // Collected in a local vector: if an allocation fails halfway, the frames made so far are
        // freed and the member stays empty.
        std::vector<std::unique_ptr<CFractal>> made;
        made.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            made.push_back(MakeRenderer(settings, observer_));
        }
        frames = std::move(made);
        frameCount = static_cast<int>(count);
    } catch (const std::bad_alloc&) {
        throw AnimationError(NotEnoughMemoryText(count, size.width, size.height));
    }
}

// Starts a new run over the same frames. The jobs may be cleared only once none is running.
void CAnimObject::BeginQueue() {
    CancelCompute();
    WaitIdle();
    batch_.ClearJobs();
    nextFrame = 0;
    framesDone = 0;
}

// The batch gets a plain pointer, so the frame has to stay alive until the batch is idle.
void CAnimObject::Queue(CFractal& frame) {
    batch_.AddJob(&frame, 1);
    ++nextFrame;
}

void CAnimObject::StartQueue() {
    batch_.StartJobs();
}

// Exponent animation.

CExpAnimObject::CExpAnimObject(RenderThreadPool& pool, const CFractal& source,
                               std::int64_t frameCount_, int fps_, double initialExponent_,
                               double finalExponent_, winsys::HWND ownerWindow_, int resolution_)
    : CAnimObject(pool, kExponent, fps_, ownerWindow_, resolution_),
      initialExponent(initialExponent_),
      finalExponent(finalExponent_),
      fractalKind(KindOf(source)) {
    // Every frame starts from the source's settings, with only the picture size replaced.
    MakeFrames(source.Settings(), frameCount_, resolution_);
}

void CExpAnimObject::Rebuild(int resolution_, std::int64_t frameCount_, double initialExponent_,
                             double finalExponent_, const CFractal& source) {
    // A copy of a renderer is of its kind: the main view may have changed kind since.
    MakeFrames(source.Settings(), frameCount_, resolution_);
    // Set after MakeFrames has returned: a request refused by its checks leaves these fields
    // describing the frames still held.
    fractalKind = KindOf(source);
    initialExponent = initialExponent_;
    finalExponent = finalExponent_;
}

AnimationDescription CExpAnimObject::Describe() const {
    AnimationDescription d;
    d.kind = AnimationKind::Exponent;
    d.fps = {fps, 1};
    d.frames = frameCount;
    d.initialExponent = initialExponent;
    d.finalExponent = finalExponent;
    return d;
}

// Compares the exponents exactly, so any change of a value counts as a different animation. The
// frame rate is not compared.
bool CExpAnimObject::Matches(const AnimationDescription& fields, int resolution_) const {
    return frameCount == fields.frames && initialExponent == fields.initialExponent &&
           finalExponent == fields.finalExponent && resolution == resolution_;
}

// The callback is empty because this kind has no position of its own to track, unlike the zoom
// animation.
void CExpAnimObject::Compute() {
    ComputeFrames(AnimationFrames(Describe(), nullptr, nullptr), [] {});
}

// Zoom animation.

namespace {

// Frames lie between steps, so 5 steps with 30 frames each make (5 - 1) * 30 = 120.
std::int64_t MoveFrameCount(std::int64_t stepCount, std::int64_t framesPerStep) {
    if (stepCount < 2) {
        throw AnimationError("A zoom animation needs at least two steps");
    }
    if (framesPerStep < 1) {
        throw AnimationError("A zoom animation needs at least one frame between steps");
    }
    return (stepCount - 1) * framesPerStep;
}

// Before any frame is made: a deep key the deep path cannot draw.
void RefuseUndrawableFlight(const ZoomPath& path, std::int64_t steps, const CFractal& source,
                            int resolution) {
    // An unknown resolution falls back to entry 0 just to keep this lookup in range; MakeFrames
    // throws for it afterwards.
    const AnimFrameSize& size =
        kAnimFrameSizes[static_cast<std::size_t>(IsFrameSizeIndex(resolution) ? resolution : 0)];
    if (const std::string problem =
            FlightProblem(path, static_cast<int>(steps), KindOf(source), size.width, size.height);
        !problem.empty()) {
        throw AnimationError("The zoom path's " + problem);
    }
}

}  // namespace

// Keeps a pointer to the path, which therefore has to outlive this object.
CMoveAnimObject::CMoveAnimObject(RenderThreadPool& pool, const CFractal& source,
                                 const ZoomPath& path_, int fps_, std::int64_t framesPerStep_,
                                 std::int64_t stepCount_, winsys::HWND ownerWindow_,
                                 int resolution_)
    : CAnimObject(pool, kMove, fps_, ownerWindow_, resolution_),
      fractalKind(KindOf(source)),
      path(&path_) {
    // Has to precede the flight check, which is given this number of steps of the path.
    if (stepCount_ > path->keyCount()) {
        throw AnimationError("The zoom path has fewer keys than the animation's steps");
    }
    RefuseUndrawableFlight(*path, stepCount_, source, resolution_);
    MakeFrames(source.Settings(), MoveFrameCount(stepCount_, framesPerStep_), resolution_);
    // Made, so both fit: their product is a frame count.
    framesPerStep = static_cast<int>(framesPerStep_);
    stepCount = static_cast<int>(stepCount_);
}

void CMoveAnimObject::Rebuild(int resolution_, std::int64_t framesPerStep_,
                              const CFractal& source) {
    // Takes all the keys the path has now, whereas the constructor accepts a smaller number of
    // steps.
    const int steps = path->keyCount();
    RefuseUndrawableFlight(*path, steps, source, resolution_);
    MakeFrames(source.Settings(), MoveFrameCount(steps, framesPerStep_), resolution_);
    fractalKind = KindOf(source);
    framesPerStep = static_cast<int>(framesPerStep_);
    stepCount = steps;
    segment = 0;
    frameInSegment = 0;
}

AnimationDescription CMoveAnimObject::Describe() const {
    AnimationDescription d;
    d.kind = AnimationKind::Zoom;
    d.fps = {fps, 1};
    d.steps = stepCount;
    d.framesPerStep = framesPerStep;
    d.zoomSpeed = zoomSpeed;
    return d;
}

// Compares framesDone, not frameCount, so an animation computed only in part does not match: 5
// steps with 30 frames each need 120 finished frames.
bool CMoveAnimObject::Matches(const AnimationDescription& fields, int resolution_) const {
    return resolution == resolution_ && framesDone == (fields.steps - 1) * fields.framesPerStep &&
           framesPerStep == fields.framesPerStep && zoomSpeed == fields.zoomSpeed;
}

void CMoveAnimObject::Compute() {
    segment = 0;
    frameInSegment = 0;
    ComputeFrames(AnimationFrames(Describe(), path, nullptr), [this] {
        // Keeps the position along the path: with 30 frames per step, the 30th call moves on to
        // the next segment and sets frameInSegment back to 0.
        if (++frameInSegment == framesPerStep) {
            ++segment;
            frameInSegment = 0;
        }
    });
}

// Julia animation.

namespace {

// Both checks come first, so FrameCount is asked only about a path with at least one segment and
// one frame in it.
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
    // Uses seedPath, which the initialiser list has set by now. The path is held by pointer and
    // has to outlive this object.
    Rebuild(resolution_, iterations_);
}

// Starts from the default Julia settings instead of a source picture. The frames get the limit
// from JuliaFrameIterations, while the member keeps the number asked for, which Matches compares.
void CJuliaAnimObject::Rebuild(int resolution_, int iterations_) {
    RendererSettings settings = DefaultSettings(FractalKind::Julia);
    settings.view.iterations = JuliaFrameIterations(iterations_);
    MakeFrames(settings, JuliaFrameCount(*seedPath), resolution_);
    iterations = iterations_;
    // A copy, so that Matches and Describe go by the value the frames were made with, even if the
    // path's own changes later.
    framesPerSegment = seedPath->framesPerSegment;
}

// The point count is read from the path at the time of the call, so Rebuild has to follow a change
// of the points before Compute is used.
AnimationDescription CJuliaAnimObject::Describe() const {
    AnimationDescription d;
    d.kind = AnimationKind::Julia;
    d.fps = {fps, 1};
    d.points = seedPath->pointCount();
    d.framesPerSegment = framesPerSegment;
    d.iterations = iterations;
    return d;
}

bool CJuliaAnimObject::Matches(const AnimationDescription& fields, int resolution_) const {
    return framesPerSegment == fields.framesPerSegment && resolution == resolution_ &&
           iterations == fields.iterations;
}

void CJuliaAnimObject::Compute() {
    ComputeFrames(AnimationFrames(Describe(), nullptr, seedPath), [] {});
}
