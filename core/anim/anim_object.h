// An animation computed into memory: its frames (one renderer each), the parameters its kind
// changes from frame to frame, and the computation of the frames on the worker pool. The
// dialogs create, rebuild, compute, cancel, play and save through these objects; nothing here
// shows a window.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/anim/animation_description.h"
#include "core/anim/frame_rules.h"
#include "core/anim/frame_sizes.h"
#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/messages/message_core.h"

class ZoomPath;
class SeedPath;

// Frames that cannot be made: what() is the message to show ("Not enough memory for 5000
// frames of 800 x 640"). Whatever throws it leaves no frame half-made.
class AnimationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CAnimObject {
  public:
    static constexpr AnimationKind kExponent = AnimationKind::Exponent;
    static constexpr AnimationKind kMove = AnimationKind::Zoom;
    static constexpr AnimationKind kJulia = AnimationKind::Julia;

    // Cancels the computation and waits, serving sent messages on the user-interface thread,
    // until no worker holds a frame; then destroys the frames.
    virtual ~CAnimObject();
    CAnimObject(const CAnimObject&) = delete;
    CAnimObject& operator=(const CAnimObject&) = delete;

    // Sets every frame's parameters and queues one job per frame; returns at once. Starts over
    // from frame 0 with framesDone 0 (waiting first for any earlier computation of these
    // frames to end). Each frame ends its Render call with a notice to the animation's
    // observer.
    virtual void Compute() = 0;

    // What the animation was made from, as a description of its kind.
    virtual AnimationDescription Describe() const = 0;
    // The match rule: whether the animation fits fields (a description of its kind, from an
    // animation dialog) at the frame size resolution.
    virtual bool Matches(const AnimationDescription& fields, int resolution) const = 0;

    // What every frame, made now or later, reports its progress steps and its end to.
    void SetObserver(std::shared_ptr<RenderObserver> observer);
    // A completion notice arrived: framesDone + 1. True when it completes the animation.
    bool CountFrameDone();
    // Every frame computed (never for an animation without frames).
    bool Complete() const { return frameCount > 0 && framesDone == frameCount; }

    // Drops the queued frames and asks the frames being rendered to stop; returns at once.
    void CancelCompute();
    // True when no worker renders or is about to render a frame of this animation.
    bool Idle();
    // Waits until Idle, serving sent messages on the user-interface thread.
    void WaitIdle();

    int frameWidth() const { return kAnimFrameSizes[static_cast<std::size_t>(resolution)].width; }
    int frameHeight() const { return kAnimFrameSizes[static_cast<std::size_t>(resolution)].height; }

    int frameCount = 0;
    int fps = 24;  // the player's rate; may change at any time
    int nextFrame = 0;
    int framesDone = 0;
    int resolution = 1;  // index into kAnimFrameSizes
    // In playing order; each renders into its own pixels (ownPixels).
    std::vector<std::unique_ptr<CFractal>> frames;
    winsys::HWND ownerWindow = nullptr;
    AnimationKind kind;

  protected:
    CAnimObject(RenderThreadPool& pool, AnimationKind kind, int fps, winsys::HWND ownerWindow,
                int resolution);

    // Replaces the frames by count new ones made from settings at the resolution's size.
    // Checks first that they fit in memory, counting the present frames as freed; throws
    // AnimationError (nothing changed) when they do not, or when an allocation fails (the
    // animation is then left without frames). Cancels and waits for the present frames first.
    void MakeFrames(RendererSettings settings, std::int64_t count, int resolution);

    // Compute's shape: waits for earlier jobs, then gives each frame from nextFrame 0 on what
    // rule makes of it and queues it; starts the jobs. after() follows each frame.
    template <typename After>
    void ComputeFrames(const AnimationFrames& rule, After after) {
        BeginQueue();
        for (int i = 0; i < frameCount; ++i) {
            std::unique_ptr<CFractal>& frame = frames[static_cast<std::size_t>(nextFrame)];
            rule.Apply(frame, nextFrame);
            Queue(*frame);
            after();
        }
        StartQueue();
    }

  private:
    void BeginQueue();
    void Queue(CFractal& frame);
    void StartQueue();

    RenderBatch batch_;                         // the frames' jobs
    std::shared_ptr<RenderObserver> observer_;  // what the frames report to
};

// Exponent of the picture changing from initialExponent (frame 0) to finalExponent (last
// frame); everything else as in the source at the time the frames were made.
class CExpAnimObject : public CAnimObject {
  public:
    CExpAnimObject(RenderThreadPool& pool, const CFractal& source, std::int64_t frameCount, int fps,
                   double initialExponent, double finalExponent, winsys::HWND ownerWindow,
                   int resolution);
    // The frames take the source's kind, which may differ from the one before.
    void Rebuild(int resolution, std::int64_t frameCount, double initialExponent,
                 double finalExponent, const CFractal& source);
    void Compute() override;
    AnimationDescription Describe() const override;
    bool Matches(const AnimationDescription& fields, int resolution) const override;

    double initialExponent;
    double finalExponent;
    FractalKind fractalKind;
};

// A flight along the keys of a zoom path: bounds and iteration limit from the curve, or at
// constant zoom speed (asked for, or with keys past doubles), exponent from key to key;
// everything else as in the source.
class CMoveAnimObject : public CAnimObject {
  public:
    // stepCount: the path's key count (at least 2); frameCount = (stepCount - 1) *
    // framesPerStep.
    CMoveAnimObject(RenderThreadPool& pool, const CFractal& source, const ZoomPath& path, int fps,
                    std::int64_t framesPerStep, std::int64_t stepCount, winsys::HWND ownerWindow,
                    int resolution);
    // Takes the path's present key count as stepCount, and the source's kind.
    void Rebuild(int resolution, std::int64_t framesPerStep, const CFractal& source);
    void Compute() override;
    AnimationDescription Describe() const override;
    bool Matches(const AnimationDescription& fields, int resolution) const override;

    FractalKind fractalKind;
    int framesPerStep = 0;
    int stepCount = 0;
    int segment = 0;         // while computing: the key the current segment starts at
    int frameInSegment = 0;  // while computing
    const ZoomPath* path;    // not owned
    ZoomSpeed zoomSpeed = ZoomSpeed::Curve;  // the rule asked for; frames follow at Compute
};

// The Julia set of a seed travelling along a seed path (at least two points); the frames have
// the Julia defaults, with the iteration limit when it is above 1.
class CJuliaAnimObject : public CAnimObject {
  public:
    CJuliaAnimObject(RenderThreadPool& pool, const SeedPath& seedPath, int fps, int iterations,
                     int resolution, winsys::HWND ownerWindow);
    // Takes the path's present frame count.
    void Rebuild(int resolution, int iterations);
    void Compute() override;
    AnimationDescription Describe() const override;
    bool Matches(const AnimationDescription& fields, int resolution) const override;

    int iterations;
    // The path's frames per segment when the frames were made: the path follows the dialog's
    // box at once, the frames only when rebuilt.
    int framesPerSegment = 0;
    const SeedPath* seedPath;  // not owned
};
