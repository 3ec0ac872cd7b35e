// The player's button images, bitmaps 200 to 204: 11 x 11 pixels, 24-bit, bottom row first.
#pragma once

#include "winsys/pixel_buffer.h"

namespace resources {

// An empty PixelBuffer when there is no bitmap of that number.
PixelBuffer LoadBitmapResource(int id);

}  // namespace resources
