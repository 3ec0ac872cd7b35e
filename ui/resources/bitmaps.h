// The player's button images, bitmaps 200 to 204: 11 x 11 pixels in two shades, as data; the
// window layer makes pictures of them.
#pragma once

namespace resources {

constexpr int kBitmapSize = 11;

// The rows of the bitmap, top row first, '#' black and '.' the button face; null when there
// is no bitmap of that number.
const char* const* BitmapRows(int id);

}  // namespace resources
