// A recording through views past doubles and its move animation, as a person makes them: drags
// of 128 times around a point of the boundary, then "Move animation" with "Constant zoom speed".
#include <gtest/gtest.h>

#include <cmath>

#include "core/anim/frame_rules.h"
#include "core/anim/zoom_path.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/renderers.h"
#include "tests/ui/app/explorer_fixture.h"
#include "ui/anim/move_dialog.h"
#include "video/video_scene.h"

using namespace explorer_test;

namespace {

using D = MoveAnimationDialog;

// Adds to the explorer window fixture a drag that always aims at the same point, and a way to draw
// a key's picture independently of the animation, to compare frames with.
class DeepFlight : public Explorer {
  protected:
    // A drag 5 pixels wide centred on c = i (a Misiurewicz point: alike at every depth).
    void ZoomIntoI() {
        // Place() has a value only when the view is held as a deep place; otherwise one is made
        // from the double view, so the arithmetic below is the same at each depth.
        const std::optional<DeepPlace> deep = r().Place();
        const DeepPlace at = deep ? *deep : PlaceOfView(r().View(), 64);
        // dx and dy become the distance from the view's centre to i, times the zoom. The extra 64
        // bits keep the difference exact enough when the centre is already very close to i; in
        // doubles it would lose its digits. Only the scaled result, of ordinary size, is turned
        // into a double.
        MpReal dx(at.centerX.Bits() + 64), dy(at.centerY.Bits() + 64);
        mpfr_neg(dx.get(), at.centerX.get(), MPFR_RNDN);
        mpfr_mul(dx.get(), dx.get(), at.zoom.get(), MPFR_RNDN);
        mpfr_ui_sub(dy.get(), 1, at.centerY.get(), MPFR_RNDN);
        mpfr_mul(dy.get(), dy.get(), at.zoom.get(), MPFR_RNDN);
        // At zoom 1 the 640 by 512 pixels span 3 by 2.5, and rows grow downwards, hence the minus
        // for top. The last terms move from the middle of the box to its corner. For a view
        // centred on 0 at zoom 1, left is 317.5, rounded to 318, and top is 256 - 204.8 - 2 =
        // 49.2, rounded to 49.
        const int left = static_cast<int>(std::lround(320 + dx.ToDouble() / 3 * 640 - 2.5));
        const int top = static_cast<int>(std::lround(256 - dy.ToDouble() / 2.5 * 512 - 2));
        // 5 of 640 columns and 4 of 512 rows are both 1/128, so the box has the window's shape.
        driver::Drag(view().window, Qt::LeftButton, {{left, top}, {left + 5, top + 4}});
        // The next call reads the view again, so the new one has to be in place before this
        // returns.
        WaitForView();
    }
    CAnimObject& animation() { return *window->animations.currentAnimation; }
    static std::vector<std::uint8_t> PixelsOf(CFractal& f) {
        f.Render(0, 1);
        return Bytes(f.pixels, f.width, f.height);
    }
    // The key's own picture at the frames' size: by the deep path where its frame is.
    std::vector<std::uint8_t> PictureOf(const PathKey& key, const CFractal& frame) {
        // Size, kind and colouring come from the frame and the view from the key. The seed is then
        // taken back from the frame, because replacing the view overwrote it.
        RendererSettings s = frame.Settings();
        s.view = key.view;
        s.view.seedX = frame.View().seedX;
        s.view.seedY = frame.View().seedY;
        const std::optional<DeepPlace>& p = key.deep;
        // A key may hold a deep place and still be drawn in doubles at this size, so the choice
        // depends on the size too. p is tested first, as the rest reads through it.
        auto picture = p && DeepPathNeeded(p->centerX, p->centerY, p->zoom, s.width, s.height)
                           ? MakeDeepRenderer(s, DeepViewAt(*p, s.kind, s.view, s.height))
                           : MakeRenderer(s, nullptr);
        return PixelsOf(*picture);
    }
};

TEST_F(DeepFlight, KeysPastDoublesFlyAtOneZoomFactorFromTheFirstKeysPictureToTheLasts) {
    for (int i = 0; i < 4; ++i) {  // the limit 64 times 1.5^4: 324
        driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier);
        WaitForView();
    }
    Choose(CMainWindow::kStartRecording);
    // The view at the start of the recording is the first key, so eight drags give nine keys,
    // 128^8 = 2^56 times deeper at the end.
    for (int step = 0; step < 8; ++step) {
        ZoomIntoI();
    }
    Choose(CMainWindow::kStopRecording);
    const ZoomPath& path = *window->animations.zoomPath;
    ASSERT_EQ(path.keyCount(), 9);
    const std::string video = TempPath("deep.mkv");
    ASSERT_TRUE(path.KeyAt(8).deep);
    ASSERT_TRUE(AtConstantSpeed(path, 9, ZoomSpeed::Curve));  // deep keys need no box

    // The script is registered before the menu command, because the dialog is modal and Choose
    // returns only after it has closed.
    driver::OnNextDialog([&](Dialog& dialog) {
        D& d = static_cast<D&>(dialog);
        // Deep keys fly at constant speed: the box shows it and cannot be changed.
        EXPECT_TRUE(d.IsChecked(D::kConstantZoomSpeed));
        EXPECT_FALSE(d.IsItemEnabled(D::kConstantZoomSpeed));
        driver::TypeText(d, D::kFramesBetweenSteps, "2");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
        // The answer to the save prompt and the script for the saving dialog must both be waiting
        // before the button is pressed, since the press opens them. That script just handles
        // events until the dialog closes by itself.
        driver::AnswerNextSavePrompt(video);
        driver::OnNextDialog(
            [](Dialog& saving) { driver::ProcessUntil([&] { return !saving.IsOpen(); }); });
        ASSERT_TRUE(driver::PressButton(d, D::kSaveToFile));
        driver::ProcessEvents();
        driver::PressButton(d, IDCANCEL);
    });
    Choose(CMainWindow::kComputeZoomAnimation);
    const auto* flight = window->animations.CurrentAs<CMoveAnimObject>();
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->Complete());
    // Nine keys have eight gaps, at two frames each.
    ASSERT_EQ(flight->frameCount, 16);
    EXPECT_EQ(flight->zoomSpeed, ZoomSpeed::Constant);
    CFractal& first = *flight->frames.front();
    CFractal& last = *flight->frames.back();
    EXPECT_EQ(Bytes(first.pixels, 320, 256), PictureOf(path.KeyAt(0), first));
    EXPECT_EQ(Bytes(last.pixels, 320, 256), PictureOf(path.KeyAt(8), last));
    // The video keeps the keys' places with every digit, and the rule.
    const SceneRead scene = ReadSceneOfFile(video);
    ASSERT_EQ(scene.problem, "");
    ASSERT_TRUE(scene.scene && scene.scene->animation);
    EXPECT_EQ(scene.scene->animation->description.zoomSpeed, ZoomSpeed::Constant);
    ASSERT_EQ(scene.scene->animation->keys.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(scene.scene->animation->keys[static_cast<std::size_t>(i)], path.KeyAt(i)) << i;
    }
    // Eight drags of 128 times in 15 steps.
    const double factor = std::pow(128.0, 8.0 / 15);
    for (int k = 0; k + 1 < 16; ++k) {
        const double zoom = flight->frames[static_cast<std::size_t>(k)]->View().zoom;
        const double next = flight->frames[static_cast<std::size_t>(k) + 1]->View().zoom;
        EXPECT_NEAR(next / zoom, factor, 0.01 * factor) << k;
    }
}

// Both flights run over the same three keys, none of them deep, so the box is free to change. The
// frames are copied out inside the script, as the next Compute replaces them.
TEST_F(DeepFlight, TheBoxTakesShallowKeysFromTheCurveToConstantSpeedAndBack) {
    Choose(CMainWindow::kStartRecording);
    for (auto [from, to] : {std::pair{QPoint{100, 100}, QPoint{300, 260}},
                            std::pair{QPoint{50, 400}, QPoint{250, 300}}}) {
        driver::Drag(view().window, Qt::LeftButton, {from, to});
        WaitForView();
    }
    Choose(CMainWindow::kStopRecording);
    const ZoomPath& path = *window->animations.zoomPath;
    std::vector<std::uint8_t> curve, constant;
    driver::OnNextDialog([&](Dialog& dialog) {
        D& d = static_cast<D&>(dialog);
        EXPECT_FALSE(d.IsChecked(D::kConstantZoomSpeed));  // off: the flights as they were
        EXPECT_TRUE(d.IsItemEnabled(D::kConstantZoomSpeed));
        driver::TypeText(d, D::kFramesBetweenSteps, "3");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        // Frame 2 lies between keys, where the two rules can give different views.
        curve = Bytes(animation().frames[2]->pixels, 320, 256);
        ASSERT_TRUE(driver::PressButton(d, D::kConstantZoomSpeed));
        EXPECT_EQ(d.GetItemText(1), "Compute");  // the box is part of what frames are made from
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
        constant = Bytes(animation().frames[2]->pixels, 320, 256);
        CFractal& frame = *animation().frames[2];
        // The same frame is worked out directly from the path, for three keys, three frames a
        // step, index 2 and a height of 256, and then drawn on its own.
        EXPECT_EQ(constant, PictureOf(ConstantSpeedFrame(path, 3, 3, 2, 256), frame));
        ASSERT_TRUE(driver::PressButton(d, D::kConstantZoomSpeed));
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::PressButton(d, IDCANCEL);
    });
    Choose(CMainWindow::kComputeZoomAnimation);
    EXPECT_NE(curve, constant);
    // The box was cleared again before the dialog closed, but nothing was computed after that, so
    // the current animation is still the one made at constant speed.
    EXPECT_EQ(window->animations.CurrentAs<CMoveAnimObject>()->zoomSpeed, ZoomSpeed::Constant);
}

}  // namespace
