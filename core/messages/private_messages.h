// The program's own window messages, WM_APP plus a fixed offset each.
#pragma once

#include "core/messages/message_core.h"

namespace winsys {

constexpr UINT WM_APP = 0x8000;
constexpr UINT WM_PLAYER_TICK = WM_APP + 0x160;
constexpr UINT WM_PROGRESS_STEP = WM_APP + 0x161;
constexpr UINT WM_SEED_PICKED = WM_APP + 0x162;
constexpr UINT WM_COMPUTE_DONE = WM_APP + 0x163;
constexpr UINT WM_PATH_CHANGED = WM_APP + 0x164;
constexpr UINT WM_PALETTE_CHANGED = WM_APP + 0x165;
// The thread writing a video → its progress dialog: wParam frames written so far; the end.
constexpr UINT WM_VIDEO_PROGRESS = WM_APP + 0x166;
constexpr UINT WM_VIDEO_WRITTEN = WM_APP + 0x167;
constexpr UINT WM_HUESAT_CHANGED = WM_APP + 0x170;
constexpr UINT WM_VALUE_CHANGED = WM_APP + 0x171;
constexpr UINT WM_SWATCH_COLOR = WM_APP + 0x172;
constexpr UINT WM_SWATCH_SELECT = WM_APP + 0x173;
constexpr UINT WM_COLOR_SHOW = WM_APP + 0x174;

}  // namespace winsys
