// What every dialog does alike: centre itself over its owner (or the screen) and read the
// numbers of its edit boxes. The text conversions themselves are in dialogs/dialog_text.h.
#pragma once

#include <cstdint>

#include "core/common/dialog_text.h"
#include "ui/winsys/dialog.h"

// Centres the window rectangle over the parent's (the screen's when there is none), halves
// rounded toward zero; the size stays.
void CenterOverParent(winsys::HWND window);

// ReadReal, ReadCount and ReadSize of the box's text.
double ReadReal(const winsys::Dialog& dialog, int id);
std::uint32_t ReadCount(const winsys::Dialog& dialog, int id);
std::uint64_t ReadSize(const winsys::Dialog& dialog, int id);
