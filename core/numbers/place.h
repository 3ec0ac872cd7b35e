// Where a view stands when it may lie past doubles: its centre and zoom in MPFR. Here, below
// the engine, so that a renderer's view history can keep deep views beside double ones; what is
// done with places (reading, writing, zooming, drawing) is the deep path's (core/deep).
#pragma once

#include "core/numbers/mp_real.h"

struct DeepPlace {
    MpReal centerX{64}, centerY{64};
    MpReal zoom{64, 1};

    // The same numbers, whatever precision each is held at.
    friend bool operator==(const DeepPlace& a, const DeepPlace& b) {
        return mpfr_equal_p(a.centerX.get(), b.centerX.get()) != 0 &&
               mpfr_equal_p(a.centerY.get(), b.centerY.get()) != 0 &&
               mpfr_equal_p(a.zoom.get(), b.zoom.get()) != 0;
    }
};
