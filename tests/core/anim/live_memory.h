// Test helper: the bytes the test program holds from operator new now, and the most it held
// since the last ResetPeak, from a replacement of the global operator new and delete.
#pragma once

#include <cstddef>

namespace live_memory {
std::size_t Live();
std::size_t Peak();
void ResetPeak();
}  // namespace live_memory
