// Message, notification and result numbers of the window layer, and the word-packing helpers
// that go with them. The numbers are the ones the program's windows exchange.
#pragma once

#include <cstdint>

#include "core/messages/message_core.h"
#include "ui/resources/resource_ids.h"

namespace winsys {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

constexpr unsigned LOWORD(std::uintptr_t v) {
    return static_cast<unsigned>(v & 0xFFFF);
}
constexpr unsigned HIWORD(std::uintptr_t v) {
    return static_cast<unsigned>((v >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return static_cast<WPARAM>((low & 0xFFFF) | (high & 0xFFFF) << 16);
}
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) {
    return static_cast<LPARAM>((low & 0xFFFF) | (high & 0xFFFF) << 16);
}

// The client position a mouse message carries, packed as x | y << 16.
struct ClientPoint {
    int x, y;
};
constexpr ClientPoint PointFromLParam(LPARAM lParam) {
    const auto packed = static_cast<std::uintptr_t>(lParam);
    return {static_cast<int>(LOWORD(packed)), static_cast<int>(HIWORD(packed))};
}

// Window messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;

// Mouse messages: wParam holds the buttons down, lParam the client position x | y << 16.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// WM_COMMAND: control id in the low word of wParam, notification in the high word.
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned EN_CHANGE = 0x0300;

// WM_HSCROLL from a trackbar: scroll code in the low word of wParam, the position in the high
// word for the thumb codes; lParam carries the trackbar's control id.
constexpr unsigned TB_LINEUP = 0;
constexpr unsigned TB_LINEDOWN = 1;
constexpr unsigned TB_PAGEUP = 2;
constexpr unsigned TB_PAGEDOWN = 3;
constexpr unsigned TB_THUMBPOSITION = 4;
constexpr unsigned TB_THUMBTRACK = 5;
constexpr unsigned TB_TOP = 6;
constexpr unsigned TB_BOTTOM = 7;
constexpr unsigned TB_ENDTRACK = 8;
constexpr unsigned SB_THUMBTRACK = TB_THUMBTRACK;
constexpr unsigned SB_ENDSCROLL = TB_ENDTRACK;

// Dialog results and the ids of the standard buttons.
constexpr int IDOK = resources::kOkButton;
constexpr int IDCANCEL = resources::kCancelButton;

// Message box types.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = 0x0040;

// Extended window styles of child windows: the frames around the client area.
constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;  // sunken, 2 pixels each side
constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000;  // 1 pixel each side

// Virtual-key codes of WM_KEYDOWN.
constexpr WPARAM VK_BACK = 8;
constexpr WPARAM VK_TAB = 9;
constexpr WPARAM VK_RETURN = 13;
constexpr WPARAM VK_ESCAPE = 27;
constexpr WPARAM VK_SPACE = 32;
constexpr WPARAM VK_LEFT = 37;
constexpr WPARAM VK_UP = 38;
constexpr WPARAM VK_RIGHT = 39;
constexpr WPARAM VK_DOWN = 40;
constexpr WPARAM VK_DELETE = 46;
constexpr WPARAM VK_NUMPAD0 = 96;
constexpr WPARAM VK_MULTIPLY = 106;
constexpr WPARAM VK_ADD = 107;
constexpr WPARAM VK_SUBTRACT = 109;
constexpr WPARAM VK_DECIMAL = 110;
constexpr WPARAM VK_DIVIDE = 111;
constexpr WPARAM VK_F1 = 112;
constexpr WPARAM VK_OEM_PLUS = 187;
constexpr WPARAM VK_OEM_MINUS = 189;

}  // namespace winsys
