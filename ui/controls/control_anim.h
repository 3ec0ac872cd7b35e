// The player's picture: a framed child window showing one finished frame of an animation at
// a time, at one of the three animation frame sizes. It computes nothing.
#pragma once

#include "core/anim/frame_sizes.h"
#include "core/engine/fractal.h"
#include "ui/winsys/custom_control.h"

class CControlAnim : public CCustomControl {
  public:
    // At (5, 5) in the player, with a sunken 2-pixel edge, of the frame size sizeKind (an index
    // of kAnimFrameSizes).
    CControlAnim(winsys::HWND player, int sizeKind);

    void CreateControlWindow() override;
    // Copies the frame's own picture onto the surface and paints it before returning. The
    // frame is only read: it keeps its pixels, which saving a video reads later. A frame of
    // another size than the surface's is refused (false) and the surface keeps its picture.
    bool ShowFrame(const CFractal& frame);

    const CFractal* frame = nullptr;  // the frame shown last, not owned
    int sizeKind = 1;
    std::uint8_t* pixels = nullptr;
};
