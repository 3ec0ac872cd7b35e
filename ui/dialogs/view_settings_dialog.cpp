/*
 * Fills a dialog's five view boxes and turns what was typed back into the program's render
 * settings. The centre and zoom are read twice, first as doubles and then as text, because the
 * text alone keeps digits past double precision. Nothing is stored until every check has passed,
 * so a refused input leaves the earlier settings as they were.
 */
#include "ui/dialogs/view_settings_dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/deep/deep_place.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "ui/winsys/message_box.h"
#include "ui/winsys/window_class.h"

#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

void ViewSettingsDialog::ShowView(const FractalView& view, const std::optional<DeepPlace>& place) {
    if (place) {
        SetItemText(boxes_.centerX, DecimalText(place->centerX));
        SetItemText(boxes_.centerY, DecimalText(place->centerY));
        SetItemText(boxes_.zoom, DecimalText(place->zoom));
    } else {
        // The view keeps its edges, so the centre is their midpoint: -2.5 and 1.5 give -0.5.
        SetItemText(boxes_.centerX, FormatReal((view.xMin + view.xMax) * 0.5, 15));
        SetItemText(boxes_.centerY, FormatReal((view.yMin + view.yMax) * 0.5, 15));
        SetItemText(boxes_.zoom, FormatReal(view.zoom, 15));
    }
    SetItemText(boxes_.iterations, FormatInteger(view.iterations));
    SetItemText(boxes_.exponent, FormatReal(view.exponent, 15));
}

bool ViewSettingsDialog::ReadView() {
    const int iterations = ReadIterations(*this, boxes_.iterations);
    const double zoom = ReadReal(*this, boxes_.zoom);
    const double centerX = ReadReal(*this, boxes_.centerX);
    const double centerY = ReadReal(*this, boxes_.centerY);
    const double exponent = ReadReal(*this, boxes_.exponent);
    FractalView placed = PlacedView(centerX, centerY, zoom, iterations, exponent);
    // PlacedView is given no seed, so the old one is copied before settings_.view is overwritten
    // below.
    placed.seedX = settings_.view.seedX;
    placed.seedY = settings_.view.seedY;

    const std::string caption = GetWindowText(handle());
    const std::string texts[] = {GetItemText(boxes_.centerX), GetItemText(boxes_.centerY),
                                 GetItemText(boxes_.zoom)};
    // The doubles' reader takes 19 characters and gives 0 for no number: a longer text must be
    // a decimal, or its digits would be lost without a word.
    constexpr std::size_t kDoubleText = 19;
    for (const std::string& text : texts) {
        MpReal number(64);
        if (text.size() > kLongestNumber) {
            MessageBox(handle(),
                       "A number of more than " + std::to_string(kLongestNumber) +
                           " characters is too long.",
                       caption, MB_ICONEXCLAMATION);
            return false;
        }
        // The parse is just a test and its value goes unused. Text of 19 characters or fewer skips
        // it and counts as whatever the doubles' reader gave.
        if (text.size() > kDoubleText && !number.Read(text)) {
            MessageBox(handle(), "\"" + text.substr(0, 40) + "\" is not a number.", caption,
                       MB_ICONEXCLAMATION);
            return false;
        }
    }
    const FractalKind kind = KindOf(view_);
    DeepPlace place;
    if (ReadDeepPlace(texts[0], texts[1], texts[2], view_.height, place) &&
        PlaceNeedsDeepPath(place, kind, placed, view_.width, view_.height)) {
        if (const std::string problem = DeepProblem(DeepViewAt(place, kind, placed, view_.height));
            !problem.empty()) {
            MessageBox(handle(), "This view lies too deep for doubles, and " + problem + ".",
                       caption, MB_ICONEXCLAMATION);
            return false;
        }
        // RoundedView has to read place before the next line moves it away.
        placed = RoundedView(place, placed);
        settings_.place = std::move(place);
    } else {
        // Without the reset, a deep place from an earlier opening would stay paired with the new
        // view.
        settings_.place.reset();
    }
    settings_.view = placed;
    return true;
}

int ReadIterations(const Dialog& dialog, int id) {
    // The cap comes before the cast: 3000000000 becomes 2147483647, where a plain cast would turn
    // negative.
    return static_cast<int>(std::min<std::uint32_t>(ReadCount(dialog, id), INT32_MAX));
}
