// The iteration value of every pixel of a renderer's last complete run, as the colour mapping
// takes it (-1 inside, else the classic count or the smooth value), kept beside the picture
// so that a change of palette, bands or blur colours it again without iterating.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "core/engine/fractal_view.h"
#include "core/numbers/place.h"

// What a picture's values depend on; anything else (palette, bands, blur) only colours them.
struct ValuesKey {
    FractalView view;
    std::optional<DeepPlace> place;  // of a view past doubles, whose doubles may not tell it
    int width = 0, height = 0;
    bool mandelbrot = true;
    bool smooth = false;  // the kernel's smooth values: smooth colouring at exponent 2

    // A view of NaN bounds never equals itself: its values are computed every time.
    friend bool operator==(const ValuesKey&, const ValuesKey&) = default;
};

// Shared by the parts of a run on their workers: each part asks at its start whether the kept
// values serve it. The answer is the same for every part of a run, since the values change
// state only when a part finds them stale (all parts of that run will) and when the run ends.
class IterationValues {
  public:
    // True when the values kept are key's and complete: the part colours from them. Else
    // they are stale from now on, and room is made for key's, which the part computes.
    bool BeginPart(const ValuesKey& key);
    // The run has computed every pixel for key (it was not cancelled).
    void RunComplete(const ValuesKey& key);
    // Whether a run of key would colour from the values.
    bool Serve(const ValuesKey& key) const;
    // Room for the values of a width x height picture, made now (std::bad_alloc to the caller)
    // rather than by a run's first part on a worker. Not while a run is under way.
    void MakeRoom(int width, int height);

    // Column x, rows from 0 up: a column's values lie together, as parts compute columns.
    // Written by the part that computes the column, read by the one that colours it.
    double* Column(int x) { return values_.data() + static_cast<std::size_t>(x) * height_; }
    const double* Column(int x) const {
        return values_.data() + static_cast<std::size_t>(x) * height_;
    }

  private:
    void Lay(int width, int height);  // under the lock

    mutable std::mutex lock_;
    std::optional<ValuesKey> complete_;  // the key of the values, when they are complete
    std::vector<double> values_;
    int height_ = 0;
};
