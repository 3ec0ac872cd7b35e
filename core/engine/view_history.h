// The last ten views of a renderer reached with the mouse, each with the picture it showed and
// what that picture was drawn with, so that a step back shows it again at once, and draws it
// again when the iteration limit, exponent, seed or colouring have changed since. A view past
// doubles is kept with its place in MPFR (core/numbers, below the engine), so that stepping back
// through deep views is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/engine/fractal_view.h"
#include "core/engine/palette.h"
#include "core/numbers/place.h"

class ViewHistory {
  public:
    static constexpr int historyCapacity = 10;

    // A view and what its picture was drawn with besides the bounds: the view's limit,
    // exponent and seed, the palette table the colour mapping read, smooth colouring, blur;
    // the place of a view past doubles (empty for a view its doubles place).
    struct Entry {
        FractalView view;
        std::optional<DeepPlace> place;
        ColorTable table;
        int smoothColoring = 0;
        int blurMode = 0;

        friend bool operator==(const Entry& a, const Entry& b) {
            return a.view == b.view && a.place == b.place && SameTable(a.table, b.table) &&
                   a.smoothColoring == b.smoothColoring && a.blurMode == b.blurMode;
        }
    };

    bool empty() const { return historyCount == 0; }
    // Keeps a copy of the picture (bytes long) with its entry; when all slots are taken, the
    // oldest entry makes room.
    void Push(const Entry& entry, const std::uint8_t* picture, std::size_t bytes);
    // Copies the most recent picture into picture (bytes long) and gives its entry, which is
    // then gone. Not on an empty history.
    Entry Pop(std::uint8_t* picture, std::size_t bytes);

    // A ring of slots; a slot whose picture is null is empty.
    std::array<std::unique_ptr<std::uint8_t[]>, historyCapacity> historyPixels;
    std::array<Entry, historyCapacity> historyViews{};
    int historyPos = -1;  // the most recent entry, -1 with none
    int historyCount = 0;
};
