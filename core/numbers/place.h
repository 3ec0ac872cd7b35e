// Where a view stands when it may lie past doubles: its centre and zoom in MPFR; and a Julia
// seed with every digit it was picked with. Here, below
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

struct DeepSeed {
    MpReal x{64}, y{64};

    friend bool operator==(const DeepSeed& a, const DeepSeed& b) {
        return mpfr_equal_p(a.x.get(), b.x.get()) != 0 && mpfr_equal_p(a.y.get(), b.y.get()) != 0;
    }
};
