// What is done with a DeepPlace (core/numbers/place.h), the value the explorer's history, a
// flight's keys and the dialogs hold. The bounds follow from it by
// the rule of every view (3 / zoom wide, 2.5 / zoom high around the centre); the iteration
// limit, exponent and seed stay with the double view beside it.
//
// Text is the exchange: DecimalText gives every digit a value needs to be read back the same at
// its precision, so a place written to a parameter file or shown in a dialog and read again is
// the same place.
#pragma once

#include <string>

#include "core/deep/deep_view.h"
#include "core/engine/fractal_view.h"
#include "core/numbers/place.h"

struct ZoomRectangle;

// The shortest decimal that reads back (MpReal::Read at value's precision) as value: plain
// digits for magnitudes from 1e-6 below 1e6 (a centre), else d.ddde[-]x (a deep zoom reads as
// its power of ten); "0" for zero.
std::string DecimalText(const MpReal& value);

// The place of the given decimals with its numbers at DeepPrecision(zoom, height) bits; false
// (place unchanged) when a text is no decimal or no finite number, or the zoom is not above 0.
bool ReadDeepPlace(const std::string& centerX, const std::string& centerY, const std::string& zoom,
                   int height, DeepPlace& place);

// The place of a double view: the exact midpoint of its bounds and its zoom, at bits bits (at
// least 64).
DeepPlace PlaceOfView(const FractalView& view, long bits);

// The doubles of place as every deep view rounds them (the command line, parameter files, the
// explorer): the view placed around the centre rounded, at the zoom rounded (the largest double
// beyond), with view's limit, exponent and seed.
FractalView RoundedView(const DeepPlace& place, const FractalView& view);

// The deep view of place for kind, with the double view's limit, exponent and seed; its
// numbers at the place's precision raised to what height rows need.
DeepView DeepViewAt(const DeepPlace& place, FractalKind kind, const FractalView& view, int height);

// The place that a drag's rectangle of a width x height picture of place zooms into: the
// rectangle's middle, and the zoom times width / the rectangle's width, each rounded once, at
// DeepPrecision(new zoom, height) bits, the precision a decimal of it reads back at.
DeepPlace ZoomedPlace(const DeepPlace& place, const ZoomRectangle& rectangle, int width,
                      int height);

// Out to half as wide again about the same centre (the zoom divided by 1.5), at
// DeepPrecision(new zoom, height) bits.
DeepPlace WidenedPlace(const DeepPlace& place, int height);

// Gives view the seed's digits, at no fewer bits than its centre.
void SetDeepSeed(DeepView& view, const DeepSeed& seed);

// Whether a width x height picture of place needs the deep path, as the command line decides
// (DeepPathNeeded of the deep view of kind there, with the view's limit, exponent and seed).
bool PlaceNeedsDeepPath(const DeepPlace& place, FractalKind kind, const FractalView& view,
                        int width, int height);
// The same of the double view's own place.
bool ViewNeedsDeepPath(const FractalView& view, FractalKind kind, int width, int height);
