#include "ui/controls/control_anim.h"

#include <cassert>
#include <cstring>

using namespace winsys;

CControlAnim::CControlAnim(HWND player, int sizeKind_) : CCustomControl(player) {
    assert(IsFrameSizeIndex(sizeKind_));
    sizeKind = IsFrameSizeIndex(sizeKind_) ? sizeKind_ : 1;
    className = "ControlAnim";
    width = kAnimFrameSizes[static_cast<std::size_t>(sizeKind)].width;
    height = kAnimFrameSizes[static_cast<std::size_t>(sizeKind)].height;
    RegisterControlClass();
    CreateControlWindow();
}

void CControlAnim::CreateControlWindow() {
    CreateChild("control Anim", WS_EX_CLIENTEDGE, 5, 5, width + 4, height + 4);
}

bool CControlAnim::ShowFrame(const CFractal& shown) {
    if (shown.width != width || shown.height != height || !shown.ownPixels) {
        return false;
    }
    // One back buffer serves every frame: each picture is copied in whole, so nothing of
    // the frame before can show through, and the frame's own pointers stay its own.
    if (!bitmap) {
        pixels = CreateBackBuffer();
    }
    std::memcpy(pixels, shown.ownPixels.data(), bitmap.byteCount());
    frame = &shown;
    Invalidate();
    Update();
    return true;
}
