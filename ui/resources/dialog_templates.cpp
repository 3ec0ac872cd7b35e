/*
 * Builds the table of the program's dialogs once, on first use, and answers lookups from it by
 * number. Small helpers make single controls with shared sizes, larger ones make the groups of
 * rows that several dialogs have in common, and BuildTemplates puts both together with each
 * dialog's number, caption and client size. The finished table is constant and lives as long as
 * the program, so the pointers and spans handed out stay valid. Positions are dialog units, not
 * pixels, and the free areas in some layouts are filled by controls the program adds itself.
 */
#include "ui/resources/dialog_templates.h"

#include <algorithm>

#include "ui/resources/resource_ids.h"

namespace resources {
namespace {

using K = ControlKind;

// Styles passed to Box replace its default instead of adding to it, so kAutoScroll is repeated
// here; with kDigitsOnly alone a long number could not scroll.
constexpr unsigned kNumber = kDigitsOnly | kAutoScroll;

// Rows of the label/box grid are 16 units apart; labels sit 2 units below their box's top.
ControlTemplate Label(const char* text, int x, int y, int width) {
    // Callers pass the y of the box beside the label, not the label's own. For a row at 7 the box
    // covers 7 to 21 and the text 9 to 17. All labels share kStaticId, so none can be found by its
    // number.
    return {kStaticId, K::Static, text, x, y + 2, width, 8};
}
// Boxes are 14 units high, which leaves 2 units between rows that are 16 apart. A caller that
// names styles must list kAutoScroll again if the text is to scroll.
ControlTemplate Box(int id, int x, int y, int width, unsigned styles = kAutoScroll) {
    return {id, K::Edit, "", x, y, width, 14, styles};
}
ControlTemplate Push(int id, const char* text, int x, int y, int width = 50) {
    return {id, K::Button, text, x, y, width, 14};
}
// Differs from Push in its kind alone. The dialogs built here have one default button each, and a
// new one should keep to that.
ControlTemplate Default(int id, const char* text, int x, int y, int width = 50) {
    return {id, K::DefaultButton, text, x, y, width, 14};
}
ControlTemplate List(int id, int x, int y, int width) {
    // The 60 units cover the opened list as well as the closed row, so they may reach over
    // controls below without crowding them.
    return {id, K::DropDownList, "", x, y, width, 60};
}
// Unlike List, the field can be typed in, so a reader of it must expect text that is not among the
// items.
ControlTemplate Combo(int id, int x, int y, int width, int height = 60) {
    return {id, K::DropDownCombo, "", x, y, width, height};
}

// "Fractal settings": the view rows shared by the Mandelbrot and the Julia variant.
std::vector<ControlTemplate> FractalSettings(unsigned zoomAndIterationStyle) {
    // The style parameter reaches the zoom and iteration boxes and no others. Position and
    // exponent keep Box's default, which lets a sign and a point be typed.
    return {
        Default(kOkButton, "OK", 129, 7),
        Push(kCancelButton, "Cancel", 129, 24),
        Label("Position:", 7, 7, 40),
        Label("x = ", 48, 7, 14),
        Box(kPositionX, 64, 7, 60),
        Label("y = ", 48, 23, 14),
        Box(kPositionY, 64, 23, 60),
        Label("Zoom:", 7, 39, 40),
        Box(kZoom, 64, 39, 60, zoomAndIterationStyle),
        Label("Iterations:", 7, 55, 40),
        Box(kIterations, 64, 55, 60, zoomAndIterationStyle),
        Label("Exponent:", 7, 71, 40),
        Box(kExponent, 64, 71, 60),
    };
}

std::vector<ControlTemplate> JuliaFractalSettings() {
    std::vector<ControlTemplate> controls = FractalSettings(kNumber);
    // The seed rows carry on the 16-unit step of the shared ones: exponent at 71, r at 87, i at
    // 103. A row added to FractalSettings would land on them unless these move down too.
    controls.insert(controls.end(),
                    {Label("Seed:", 7, 87, 40), Label("r = ", 48, 87, 14), Box(kSeedR, 64, 87, 60),
                     Label("i = ", 48, 103, 14), Box(kSeedI, 64, 103, 60)});
    return controls;
}

// A computation with a progress bar that only Cancel ends early.
std::vector<ControlTemplate> ProgressWindow(const char* text = "Computing...") {
    // The template stores the pointer and not the characters, so text has to outlive the table;
    // string literals do. The 2 is kCancelButton's number, which makes Cancel report like the
    // Cancel button of the other dialogs. At 50 units wide from x = 50 it sits in the middle of
    // the 150-unit window.
    return {
        {kStaticId, K::Static, text, 7, 7, 136, 8},
        {kProgress, K::ProgressBar, "", 7, 18, 136, 10},
        Default(2, "Cancel", 50, 32),
    };
}

// The animation dialogs' own rows (label, box) with the buttons in a column on the right.
std::vector<ControlTemplate> AnimationDialog(std::vector<ControlTemplate> rows) {
    // The rows arrive by value, so the buttons are added to the caller's temporary. The buttons
    // cover x = 152 to 202, so a row beside them has to end before 152; the widest here, a list
    // from 96, ends at 148.
    rows.insert(rows.end(),
                {Default(kOkButton, "Compute", 152, 7), Push(kSaveToFile, "Save to file", 152, 24),
                 Push(kCancelButton, "Close", 152, 41)});
    return rows;
}

// The player: surface at (5, 5) pixels from the program, buttons and slider below it.
std::vector<ControlTemplate> Player(int buttonsY, int sliderWidth) {
    // Buttons 11 units wide start every 12 units, which puts the slider at 53 after a gap of one.
    // The slider is one unit taller and starts one unit higher. The texts are empty because
    // kBitmap makes the buttons show images.
    return {
        {kStepBackButton, K::Button, "", 5, buttonsY, 11, 11, kBitmap},
        {kPlayButton, K::DefaultButton, "", 17, buttonsY, 11, 11, kBitmap},
        {kStopButton, K::Button, "", 29, buttonsY, 11, 11, kBitmap},
        {kStepForwardButton, K::Button, "", 41, buttonsY, 11, 11, kBitmap},
        {kFrameSlider, K::Trackbar, "", 53, buttonsY - 1, sliderWidth, 12, kAutoTicks},
    };
}

// Each number may appear once: the lookup stops at the first match, so a second template with the
// same number would never be found.
std::vector<DialogTemplate> BuildTemplates() {
    std::vector<DialogTemplate> t;
    // The exponent box is kRenderExponent here and kExponent in "Fractal settings", so each dialog
    // has to name its own in its ViewBoxes. The custom width and height start disabled, and the
    // template sets just that opening state. The list ends at 49 + 61 = 110, two units short of
    // the column at 112.
    t.push_back({kRenderImageDialog,
                 "Render image",
                 212,
                 114,
                 {
                     // The list is as wide as its longest item needs, up to the column beside.
                     Label("Resolution:", 7, 7, 41),
                     Combo(kChoiceList, 49, 7, 61),
                     {kStaticId, K::GroupBox, "", 7, 25, 103, 57},
                     {kCustomResolution, K::CheckBox, "Custom Resolution", 13, 34, 84, 10},
                     Label("Width :", 13, 48, 30),
                     Box(kCustomWidth, 46, 48, 51, kNumber | kDisabled),
                     Label("Height :", 13, 64, 30),
                     Box(kCustomHeight, 46, 64, 51, kNumber | kDisabled),
                     Label("Position:", 112, 7, 33),
                     Label("x = ", 145, 7, 14),
                     Box(kPositionX, 160, 7, 45, kNumber),
                     Label("y = ", 145, 23, 14),
                     Box(kPositionY, 160, 23, 45, kNumber),
                     Label("Zoom:", 112, 39, 46),
                     Box(kZoom, 160, 39, 45, kNumber),
                     Label("Iterations:", 112, 55, 46),
                     Box(kIterations, 160, 55, 45, kNumber),
                     Label("Exponent:", 112, 71, 46),
                     Box(kRenderExponent, 160, 71, 45),
                     Default(kOkButton, "OK", 101, 93),
                     Push(kCancelButton, "Cancel", 155, 93),
                 }});
    t.push_back(
        {kFractalSettingsDialog, "Fractal settings", 186, 97, FractalSettings(kAutoScroll)});
    // The number of steps starts disabled, so it shows a value until code enables it. Both
    // animation dialogs use the same numbers for frames per second and for the quality list.
    t.push_back({kMoveAnimationDialog, "Move animation", 209, 92,
                 AnimationDialog({
                     Label("Frames between steps:", 7, 7, 86),
                     Box(kFramesBetweenSteps, 96, 7, 50, kNumber),
                     Label("Frames per second:", 7, 23, 86),
                     Box(kFramesPerSecond, 96, 23, 50, kNumber),
                     Label("Number of steps:", 7, 39, 86),
                     Box(kNumberOfSteps, 96, 39, 50, kNumber | kDisabled),
                     Label("Video quality:", 7, 55, 86),
                     List(kChoiceList, 96, 55, 52),
                     {kConstantZoomSpeed, K::CheckBox, "Constant zoom speed", 7, 73, 100, 10},
                 })});
    // The two exponent boxes take the default style, because digits alone would shut out values
    // such as 2.5 or -3.
    t.push_back({kExponentAnimationDialog, "Animation of exponent change", 209, 92,
                 AnimationDialog({
                     Label("Number of frames:", 7, 7, 86),
                     Box(kFrameCount, 96, 7, 50, kNumber),
                     Label("Frames per second:", 7, 23, 86),
                     Box(kFramesPerSecond, 96, 23, 50, kNumber),
                     Label("Initial exponent value:", 7, 39, 86),
                     Box(kInitialExponent, 96, 39, 50),
                     Label("Final exponent value:", 7, 55, 86),
                     Box(kFinalExponent, 96, 55, 50),
                     Label("Video quality:", 7, 71, 86),
                     List(kChoiceList, 96, 71, 52),
                 })});
    // Picker and preview (324 x 260 pixels each at 5,5 and 330,5) come from the program.
    t.push_back({kJuliaSetDialog,
                 "Julia set",
                 440,
                 200,
                 {
                     Label("Position:", 7, 172, 32),
                     Label("x = ", 41, 172, 14),
                     Box(kPositionX, 56, 172, 70, kRealNumber | kAutoScroll),
                     Label("y = ", 130, 172, 14),
                     Box(kPositionY, 146, 172, 70, kRealNumber | kAutoScroll),
                     Label("Preview quality:", 222, 172, 60),
                     Combo(kChoiceList, 284, 172, 48),
                     Default(kOkButton, "OK", 336, 172, 48),
                     Push(kCancelButton, "Cancel", 387, 172, 48),
                 }});
    // With no close box, Cancel is the one control in the window that ends the saving early.
    t.push_back(
        {kSaveImageProgress, "Saving Image to File", 150, 50, ProgressWindow(), kNoCloseBox});
    // Path editor (644 x 516 pixels at 5,5) and preview (164 x 132 at 650,389) come from the
    // program; the fields stand in the column right of the editor, above the preview.
    t.push_back({kJuliaAnimationDialog,
                 "Julia animation",
                 550,
                 350,
                 {
                     {kFrameSlider, K::Trackbar, "", 5, 321, 425, 24},
                     Label("FPS:", 437, 7, 50),
                     Box(kFramesPerSecond, 489, 7, 54),
                     Label("Partial steps:", 437, 23, 50),
                     Box(kPartialSteps, 489, 23, 54),
                     Label("Position:", 437, 39, 50),
                     Label("r:", 447, 53, 40),
                     Box(kPositionX, 489, 53, 54, kReadOnly | kAutoScroll),
                     Label("i:", 447, 69, 40),
                     Box(kPositionY, 489, 69, 54, kReadOnly | kAutoScroll),
                     Label("Iterations:", 437, 87, 50),
                     Box(kIterations, 489, 87, 54),
                     Label("Resolution:", 437, 103, 50),
                     List(kChoiceList, 489, 103, 54),
                     Default(kOkButton, "Compute", 437, 125, 106),
                     Push(kSaveToFile, "Save to file", 437, 143, 106),
                     Push(kCancelButton, "Cancel", 437, 161, 106),
                 }});
    // The same controls as in the saving windows, but the close box stays, so code behind this
    // dialog has to cope with being closed that way too.
    t.push_back({kComputingAnimation, "Computing animation", 150, 50, ProgressWindow()});
    // The button row must clear the surface, which is sized in pixels. For 320 x 256 frames the
    // surface ends at 5 + 256 = 261, and y = 166 becomes (166 * 13 + 4) / 8 = 270. The medium
    // player gives 522 against 517, the large one 652 against 645.
    t.push_back({kSmallPlayer, "Fractal animation player", 222, 180, Player(166, 170)});
    t.push_back({kMediumPlayer, "Fractal animation player", 435, 340, Player(321, 375)});
    t.push_back({kLargePlayer, "Fractal animation player", 543, 415, Player(401, 485)});
    // The height is 30 units more than the Mandelbrot variant's 97, to hold the two seed rows.
    t.push_back({kJuliaSettingsDialog, "Fractal settings", 186, 127, JuliaFractalSettings()});
    // Swatches, field, slider and preview come from the program at pixel positions.
    t.push_back({kCustomPaletteDialog,
                 "Custom Palette",
                 440,
                 302,
                 {
                     {kStaticId, K::GroupBox, "Colors", 3, 1, 198, 76},
                     {kStaticId, K::GroupBox, "Palette", 3, 78, 198, 221},
                     {kStaticId, K::GroupBox, "Preview", 208, 1, 224, 241},
                     Label("Color Count:", 10, 10, 47),
                     {kColorCount, K::DropDownList, "", 59, 10, 42, 63},
                     Label("Interval Size:", 211, 182, 52),
                     Box(kIntervalSize, 265, 182, 42, kNumber),
                     Label("Increment By:", 211, 198, 52),
                     Box(kIncrement, 265, 198, 42, kNumber),
                     Label("Hue:", 7, 254, 41),
                     {kHue, K::Edit, "", 48, 254, 23, 12, kNumber},
                     Label("\xC2\xB0", 73, 254, 8),
                     Label("Saturation:", 7, 268, 41),
                     {kSaturation, K::Edit, "", 48, 268, 23, 12, kNumber},
                     Label("%", 73, 268, 8),
                     Label("Value:", 7, 283, 41),
                     {kValue, K::Edit, "", 48, 283, 23, 12, kNumber},
                     Label("%", 73, 283, 8),
                     Label("Red:", 95, 254, 30),
                     {kRed, K::Edit, "", 127, 254, 23, 12, kNumber},
                     Label("Green:", 95, 268, 30),
                     {kGreen, K::Edit, "", 127, 268, 23, 12, kNumber},
                     Label("Blue:", 95, 283, 30),
                     {kBlue, K::Edit, "", 127, 283, 23, 12, kNumber},
                     {kRealTimePreview, K::CheckBox, "Real time preview", 213, 216, 105, 9},
                     Push(kRefresh, "Refresh", 379, 224),
                     {kSmoothColoring, K::CheckBox, "Smooth coloring", 213, 228, 73, 10},
                     Label("Interations:", 310, 182, 42),
                     Box(kPreviewIterations, 353, 182, 42),
                     {kPlusIterations, K::Button, "+", 395, 179, 9, 9},
                     {kMinusIterations, K::Button, "-", 395, 188, 9, 9},
                     Push(kCancelButton, "Cancel", 381, 256),
                     Default(kOkButton, "OK", 381, 271),
                 }});
    // The frames of an animation written as a video.
    t.push_back({kSaveVideoProgress, "Saving Video to File", 150, 50,
                 ProgressWindow("Writing frames..."), kNoCloseBox});
    return t;
}

const std::vector<DialogTemplate>& Templates() {
    // A local static is built on the first call, so this also works from another file's static
    // initializer, and C++ makes that first call thread-safe. Being const, the vector never
    // reallocates under the pointers handed out.
    static const std::vector<DialogTemplate> templates = BuildTemplates();
    return templates;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    // This has to stay a reference: with a copy, the returned pointer would dangle as soon as the
    // function ends. A number without a template, such as 101, runs to the end and gives null.
    const auto& all = Templates();
    auto it =
        std::find_if(all.begin(), all.end(), [id](const DialogTemplate& t) { return t.id == id; });
    return it == all.end() ? nullptr : &*it;
}

// The span looks straight into the static table, in the order BuildTemplates adds the dialogs, and
// copies nothing.
std::span<const DialogTemplate> DialogTemplates() {
    return Templates();
}

}  // namespace resources
