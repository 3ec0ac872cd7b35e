// What a renderer tells whoever watches its runs. Calls come on the computing thread (a
// worker, or the caller of a synchronous Render), from several workers at once for a run in
// parts; each returns when the observer has taken the notice in, and the computing thread
// waits for it meanwhile.
#pragma once

class CFractal;

class RenderObserver {
  public:
    // A column whose index is a multiple of width / 10 is done, or skipped after a cancel
    // request.
    virtual void ProgressStep(const CFractal& renderer) = 0;
    // One Render call (one part of a run) has ended: all its columns computed, or stopped by
    // a cancel request (cancelled; a Mandelbrot run then ends without its blur).
    virtual void PartEnded(const CFractal& renderer, bool cancelled) = 0;

  protected:
    ~RenderObserver() = default;
};
