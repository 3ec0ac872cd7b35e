/*
 * Keeps recent views and their pictures in a ring of slots. Push moves one slot on and overwrites
 * what is there; Pop hands back the newest entry, frees its picture and steps backwards.
 */
#include "core/engine/view_history.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void ViewHistory::Push(const Entry& entry, const std::uint8_t* picture, std::size_t bytes) {
    historyPos = historyPos + 1 == historyCapacity ? 0 : historyPos + 1;
    historyCount = std::min(historyCount + 1, historyCapacity);
    auto& slot = historyPixels[historyPos];
    if (!slot) {
        slot.reset(new std::uint8_t[bytes]);  // a buffer left by an older entry is reused
    }
    std::memcpy(slot.get(), picture, bytes);
    historyViews[historyPos] = entry;
}

ViewHistory::Entry ViewHistory::Pop(std::uint8_t* picture, std::size_t bytes) {
    assert(!empty());
    const Entry entry = historyViews[historyPos];
    auto& slot = historyPixels[historyPos];
    std::memcpy(picture, slot.get(), bytes);
    slot.reset();
    historyPos = historyPos - 1;
    // After eleven pushes the newest entry is in slot 0 and the next older in slot 9, so stepping
    // back wraps; after a single push slot 9 is null and historyPos stays -1.
    if (historyPos < 0 && historyPixels[historyCapacity - 1]) {
        historyPos = historyCapacity - 1;
    }
    historyCount = historyCount - 1;
    return entry;
}
