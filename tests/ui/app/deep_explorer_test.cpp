// The explorer zoomed past doubles with the mouse, as a person would: drags around a point of
// the boundary down to zoom 1e27, each picture the deep picture of its view as the command line
// reads that view's decimals, and right-button steps back through the kept views.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>
#include <vector>

#include "core/anim/anim_object.h"
#include "core/anim/zoom_path.h"
#include "core/deep/deep_place.h"
#include "core/deep/deep_renderer.h"
#include "tests/ui/app/explorer_fixture.h"
#include "ui/anim/move_dialog.h"
#include "ui/controls/julia_dialog.h"
#include "ui/dialogs/fractal_settings_dialog.h"

using namespace explorer_test;

namespace {

// A Misiurewicz point: the boundary there looks alike at every depth, and its counts grow
// slowly with the zoom.
constexpr const char* kPointX = "0";
constexpr const char* kPointY = "1";

// The place of the renderer's view: its deep place, or its doubles'.
DeepPlace PlaceNow(const CFractal& r) {
    if (auto place = r.Place()) {
        return *place;
    }
    return PlaceOfView(r.View(), 64);
}

// The pixel (mouse x, y from the top) of point in a 640 x 512 picture of place.
std::pair<double, double> PixelOf(const DeepPlace& place, const MpReal& x, const MpReal& y) {
    MpReal dx(x.Bits() + 64), dy(y.Bits() + 64);
    mpfr_sub(dx.get(), x.get(), place.centerX.get(), MPFR_RNDN);
    mpfr_mul(dx.get(), dx.get(), place.zoom.get(), MPFR_RNDN);
    mpfr_sub(dy.get(), y.get(), place.centerY.get(), MPFR_RNDN);
    mpfr_mul(dy.get(), dy.get(), place.zoom.get(), MPFR_RNDN);
    return {320 + dx.ToDouble() / 3 * 640, 256 - dy.ToDouble() / 2.5 * 512};
}

// The picture the command line makes of the view shown at a size: its place's decimals read
// back for that size, drawn by the deep path in the view's settings.
std::vector<std::uint8_t> CommandLinePicture(const CFractal& shown, int width = 640,
                                             int height = 512) {
    const DeepPlace place = PlaceNow(shown);
    DeepView view;
    EXPECT_TRUE(ReadDeepView(DecimalText(place.centerX), DecimalText(place.centerY),
                             DecimalText(place.zoom), height, view));
    view.iterations = shown.iterations;
    RendererSettings settings = shown.Settings();
    settings.width = width;
    settings.height = height;
    auto reference = MakeDeepRenderer(settings, view);
    reference->Render(0, 1);
    return Bytes(reference->pixels, width, height);
}

// A picture read from a file as the renderers hold one: BGR, the bottom row first.
std::vector<std::uint8_t> BytesOf(const QImage& image) {
    std::vector<std::uint8_t> bytes;
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qGreen(p)),
                          static_cast<std::uint8_t>(qRed(p))});
        }
    }
    return bytes;
}

class DeepExplorer : public Explorer {
  protected:
    // A drag of a rectangle width pixels wide centred on the point's pixel.
    void ZoomAroundPoint(int width) {
        MpReal x(400), y(400);
        x.Read(kPointX);
        y.Read(kPointY);
        const auto [px, py] = PixelOf(PlaceNow(r()), x, y);
        const int left = static_cast<int>(std::lround(px - width / 2.0));
        const int top = static_cast<int>(std::lround(py - width * 2 / 5.0));
        const DeepPlace before = PlaceNow(r());
        driver::Drag(view().window, Qt::LeftButton,
                     {{left, top}, {left + width, top + width * 4 / 5}});
        WaitForView();
        if (r().DrawsDeep()) {
            // The new centre is the middle of the rectangle in the picture before (where the
            // zoom leaves doubles, as the doubles placed it: within 1e-4 of a pixel).
            const DeepPlace after = PlaceNow(r());
            const auto [mx, my] = PixelOf(before, after.centerX, after.centerY);
            EXPECT_NEAR(mx, left + width / 2.0, 1e-4);
            EXPECT_NEAR(my, top + width * 2 / 5.0, 1e-4);
            EXPECT_NEAR(
                mpfr_get_d(after.zoom.get(), MPFR_RNDN) / mpfr_get_d(before.zoom.get(), MPFR_RNDN),
                640.0 / width, 1e-9);
        }
    }
    // Seven zooms of 128 times: past doubles, at some 5.6e14.
    void GoDeep() {
        for (int step = 0; step < 7; ++step) {
            ZoomAroundPoint(5);
        }
        ASSERT_TRUE(r().Place().has_value());
    }
};

TEST_F(DeepExplorer, DragsZoomPastDoublesAndStepsBackThroughTheKeptViews) {
    for (int i = 0; i < 4; ++i) {  // the limit 64 times 1.5^4: 324
        driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier);
        WaitForView();
    }
    ASSERT_EQ(r().iterations, 324);
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<FractalView> views;
    std::vector<bool> deep;
    bool wentDeep = false;
    for (int step = 0; step < 13; ++step) {  // the last ten kept reach back to doubles
        ZoomAroundPoint(5);  // 128 times
        shown.push_back(Bytes(view().pixels, 640, 512));
        views.push_back(r().View());
        deep.push_back(r().DrawsDeep());
        if (r().DrawsDeep()) {
            wentDeep = true;
            ASSERT_TRUE(r().Place().has_value()) << step;
            ASSERT_EQ(shown.back(), CommandLinePicture(r())) << step;
        } else {
            ASSERT_FALSE(wentDeep) << "back on doubles at step " << step;
        }
    }
    EXPECT_TRUE(wentDeep);
    const DeepPlace deepest = PlaceNow(r());
    EXPECT_GT(mpfr_cmp_d(deepest.zoom.get(), 1e27), 0);
    EXPECT_EQ(r().history.historyCount, 10);

    // Each step back shows the picture before, and from the shallow side on the doubles again.
    for (int back = 1; back <= 10; ++back) {
        driver::Click(view().window, Qt::RightButton, {10, 10});
        WaitForView();
        const std::size_t index = shown.size() - 1 - back;
        ASSERT_EQ(Bytes(view().pixels, 640, 512), shown[index]) << back;
        EXPECT_EQ(r().View(), views[index]) << back;
        EXPECT_EQ(r().DrawsDeep(), deep[index]) << back;
    }
    EXPECT_TRUE(r().history.empty());
    ASSERT_FALSE(r().DrawsDeep());
    // On doubles again, zooms follow their rule bit for bit.
    const FractalView before = r().View();
    driver::Drag(view().window, Qt::LeftButton, {{100, 100}, {200, 150}});
    WaitForView();
    EXPECT_EQ(r().View(), ZoomedView(before, *ZoomRectangleOf(100, 100, 200, 150), 640, 512));
}

TEST_F(DeepExplorer, ARecordingKeepsThePlacesOfItsDeepKeys) {
    Choose(CMainWindow::kStartRecording);
    std::vector<std::optional<DeepPlace>> places{std::nullopt};
    for (int step = 0; step < 7; ++step) {
        ZoomAroundPoint(5);
        places.push_back(r().Place());
    }
    ASSERT_TRUE(places.back().has_value());
    driver::Click(view().window, Qt::RightButton, {10, 10});  // removes the last key
    WaitForView();
    places.pop_back();
    Choose(CMainWindow::kStopRecording);
    const ZoomPath& path = *window->animations.zoomPath;
    ASSERT_EQ(path.keyCount(), static_cast<int>(places.size()));
    for (int i = 0; i < path.keyCount(); ++i) {
        EXPECT_EQ(path.KeyAt(i).deep, places[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_TRUE(path.KeyAt(path.keyCount() - 1).deep.has_value());
}

TEST_F(DeepExplorer, SavedParametersOfADeepViewOpenAgainDeep) {
    GoDeep();
    const DeepPlace saved = *r().Place();
    const std::vector<std::uint8_t> picture = Bytes(view().pixels, 640, 512);
    driver::AnswerNextSavePrompt(TempPath("deep.qvp"));
    Choose(CMainWindow::kSaveParameters);
    Choose(CMainWindow::kResetSettings);
    ASSERT_FALSE(r().DrawsDeep());

    driver::AnswerNextOpenPrompt(TempPath("deep.qvp"));
    Choose(CMainWindow::kOpenParameters);
    ASSERT_TRUE(r().DrawsDeep());
    EXPECT_EQ(r().Place(), saved);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), picture);
}

// The settings dialog shows a deep view with every digit, takes one typed in, and refuses what
// cannot be one with a message, the dialog staying open.
TEST_F(DeepExplorer, TheSettingsDialogShowsAndTakesADeepView) {
    GoDeep();
    // Keypad - and + draw the same place with other limits.
    const DeepPlace deep = *r().Place();
    driver::PressKey(window->handle(), Qt::Key_Minus, Qt::KeypadModifier);
    WaitForView();
    ASSERT_EQ(r().iterations, 42);
    EXPECT_EQ(r().Place(), deep);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), CommandLinePicture(r()));
    for (int i = 0; i < 2; ++i) {  // past the limit the view went deep with
        driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier);
        WaitForView();
    }
    ASSERT_EQ(r().iterations, 94);
    EXPECT_EQ(r().Place(), deep);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), CommandLinePicture(r()));
    const ViewBoxes boxes = FractalSettingsDialog::kViewBoxes;
    driver::OnNextDialog([&](Dialog& d) {
        EXPECT_EQ(d.GetItemText(boxes.centerX), DecimalText(deep.centerX));
        EXPECT_EQ(d.GetItemText(boxes.centerY), DecimalText(deep.centerY));
        EXPECT_EQ(d.GetItemText(boxes.zoom), DecimalText(deep.zoom));
        driver::PressButton(d, IDCANCEL);
    });
    Choose(CMainWindow::kFractalSettings);
    EXPECT_EQ(r().Place(), deep);

    const struct {
        const char* what;
        std::string x, zoom, exponent;
        const char* message;  // null: taken
    } cases[] = {
        {"too long", "0." + std::string(10001, '1'), "1e20", "2", "characters is too long"},
        {"no number", "-0.74364388703715870596abc", "1e20", "2", "is not a number"},
        {"fractional exponent", "-0.743643887037158704752191506114774", "1e20", "2.5",
         "whole exponents"},
        {"taken", "-0.743643887037158704752191506114774", "1e20", "2", nullptr},
    };
    for (const auto& c : cases) {
        const std::size_t boxesBefore = driver::MessageBoxesShown().size();
        driver::OnNextDialog([&](Dialog& d) {
            driver::PasteText(d, boxes.centerX, c.x);
            driver::PasteText(d, boxes.centerY, "0.131825904205311970493132056385139");
            driver::PasteText(d, boxes.zoom, c.zoom);
            driver::PasteText(d, boxes.exponent, c.exponent);
            if (c.message != nullptr) {
                driver::AnswerNextMessageBox(IDOK);
            }
            driver::PressButton(d, IDOK);
            if (d.IsOpen()) {
                driver::PressButton(d, IDCANCEL);
            }
        });
        Choose(CMainWindow::kFractalSettings);
        const auto& shown = driver::MessageBoxesShown();
        if (c.message != nullptr) {
            ASSERT_EQ(shown.size(), boxesBefore + 1) << c.what;
            EXPECT_NE(shown.back().text.find(c.message), std::string::npos) << shown.back().text;
            EXPECT_EQ(r().Place(), deep) << c.what;
        } else {
            EXPECT_EQ(shown.size(), boxesBefore) << c.what;
            DeepPlace typed;
            ASSERT_TRUE(
                ReadDeepPlace(c.x, "0.131825904205311970493132056385139", c.zoom, 512, typed));
            EXPECT_EQ(r().Place(), typed);
            EXPECT_EQ(Bytes(view().pixels, 640, 512), CommandLinePicture(r()));
        }
    }
}

TEST_F(DeepExplorer, ASavedImageOfADeepViewIsItsDeepPictureAndOpensDeepAgain) {
    GoDeep();
    const DeepPlace deep = *r().Place();
    const std::vector<std::uint8_t> shown = Bytes(view().pixels, 640, 512);
    driver::OnNextDialog([](Dialog& d) {
        driver::SelectListItem(d, 1000, 0);  // 800 x 600
        driver::PressButton(d, IDOK);
    });
    driver::AnswerNextSavePrompt(TempPath("deep.png"));
    driver::OnNextDialog([](Dialog& d) { driver::ProcessUntil([&] { return !d.IsOpen(); }); });
    Choose(CMainWindow::kSaveImage);
    const QImage png(QString::fromStdString(TempPath("deep.png")));
    ASSERT_EQ(png.size(), QSize(800, 600));
    EXPECT_EQ(BytesOf(png), CommandLinePicture(r(), 800, 600));

    Choose(CMainWindow::kResetSettings);
    driver::AnswerNextOpenPrompt(TempPath("deep.png"));
    Choose(CMainWindow::kOpenParameters);
    EXPECT_EQ(r().Place(), deep);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), shown);
}

// A zoom the deep path cannot draw says why, and leaves the view, its history and picture.
TEST_F(DeepExplorer, AZoomTheDeepPathCannotDrawIsRefusedWithAMessage) {
    const struct {
        const char *zoom, *exponent, *message;
        bool deep;  // the view before
    } cases[] = {
        {"1e9", "2.5", "whole exponents", false},
        {"9e9999", "2", "beyond 1e10000", true},
    };
    const ViewBoxes boxes = FractalSettingsDialog::kViewBoxes;
    for (const auto& c : cases) {
        driver::OnNextDialog([&](Dialog& d) {
            driver::PasteText(d, boxes.centerX, "-0.75");
            driver::PasteText(d, boxes.centerY, "0.1");
            driver::PasteText(d, boxes.zoom, c.zoom);
            driver::PasteText(d, boxes.exponent, c.exponent);
            driver::PasteText(d, boxes.iterations, "20");
            driver::PressButton(d, IDOK);
        });
        Choose(CMainWindow::kFractalSettings);
        const FractalView before = r().View();
        const std::optional<DeepPlace> place = r().Place();
        ASSERT_EQ(r().DrawsDeep(), c.deep);
        const std::vector<std::uint8_t> picture = Bytes(view().pixels, 640, 512);
        const int runs = view().runsStarted;
        const int kept = r().history.historyCount;

        driver::AnswerNextMessageBox(IDOK);
        driver::Drag(view().window, Qt::LeftButton, {{300, 250}, {305, 254}});
        WaitForView();
        ASSERT_FALSE(driver::MessageBoxesShown().empty());
        EXPECT_NE(driver::MessageBoxesShown().back().text.find(c.message), std::string::npos)
            << driver::MessageBoxesShown().back().text;
        EXPECT_EQ(r().View(), before);
        EXPECT_EQ(r().Place(), place);
        EXPECT_EQ(r().history.historyCount, kept);
        EXPECT_EQ(view().runsStarted, runs);
        EXPECT_EQ(Bytes(view().pixels, 640, 512), picture);
    }
}

// The Julia set of a deep Mandelbrot view's centre, with every digit of it: its deep views are
// drawn for that seed.
TEST_F(DeepExplorer, TheJuliaDialogOffersTheDeepCentreAsTheSeedWithEveryDigit) {
    GoDeep();
    ZoomAroundPoint(65);  // by 640 / 65: a centre of more digits than a double's
    const DeepPlace centre = *r().Place();
    const std::string zoom = DecimalText(centre.zoom);
    const std::string seedX = DecimalText(centre.centerX), seedY = DecimalText(centre.centerY);
    driver::OnNextDialog([&](Dialog& d) {
        EXPECT_EQ(d.GetItemText(JuliaSetDialog::kSeedX), seedX);
        EXPECT_EQ(d.GetItemText(JuliaSetDialog::kSeedY), seedY);
        // The cross-hair and the preview at that seed.
        const auto& dialog = static_cast<JuliaSetDialog&>(d);
        EXPECT_EQ(dialog.picker()->seedX, centre.centerX.ToDouble());
        EXPECT_EQ(dialog.picker()->seedY, centre.centerY.ToDouble());
        EXPECT_EQ(dialog.preview()->renderer->View().seedY, centre.centerY.ToDouble());
        driver::PressButton(d, IDOK);
    });
    Choose(CMainWindow::kJulia);
    ASSERT_EQ(view().fractalKind, FractalKind::Julia);
    EXPECT_EQ(r().View().seedX, centre.centerX.ToDouble());
    EXPECT_EQ(view().DeepSeedNow(), (DeepSeed{centre.centerX, centre.centerY}));

    // Deep into the Julia set by its settings, the seed's boxes left as shown.
    const ViewBoxes boxes = FractalSettingsDialog::kViewBoxes;
    driver::OnNextDialog([&](Dialog& d) {
        EXPECT_EQ(d.GetItemText(FractalSettingsDialog::kSeedX), seedX);
        EXPECT_EQ(d.GetItemText(FractalSettingsDialog::kSeedY), seedY);
        driver::PasteText(d, boxes.centerX, seedX);
        driver::PasteText(d, boxes.centerY, seedY);
        driver::PasteText(d, boxes.zoom, zoom);
        driver::PasteText(d, boxes.iterations, "1000");
        driver::PressButton(d, IDOK);
    });
    Choose(CMainWindow::kFractalSettings);
    ASSERT_TRUE(r().DrawsDeep());
    DeepView julia;
    ASSERT_TRUE(ReadDeepView(seedX, seedY, zoom, 512, julia));
    julia.kind = FractalKind::Julia;
    julia.iterations = r().iterations;
    ASSERT_TRUE(julia.seedX.Read(seedX));
    ASSERT_TRUE(julia.seedY.Read(seedY));
    auto reference = MakeDeepRenderer(r().Settings(), julia);
    reference->Render(0, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Bytes(reference->pixels, 640, 512));
    // A seed of doubles draws another picture there.
    mpfr_set_d(julia.seedX.get(), centre.centerX.ToDouble(), MPFR_RNDN);
    mpfr_set_d(julia.seedY.get(), centre.centerY.ToDouble(), MPFR_RNDN);
    auto rounded = MakeDeepRenderer(r().Settings(), julia);
    rounded->Render(0, 1);
    EXPECT_NE(Bytes(view().pixels, 640, 512), Bytes(rounded->pixels, 640, 512));

    // Its parameters keep the seed's digits and open to the same picture.
    const std::vector<std::uint8_t> shown = Bytes(view().pixels, 640, 512);
    driver::AnswerNextSavePrompt(TempPath("julia.qvp"));
    Choose(CMainWindow::kSaveParameters);
    Choose(CMainWindow::kResetSettings);
    driver::AnswerNextOpenPrompt(TempPath("julia.qvp"));
    Choose(CMainWindow::kOpenParameters);
    EXPECT_TRUE(r().DrawsDeep());
    EXPECT_EQ(view().DeepSeedNow(), (DeepSeed{centre.centerX, centre.centerY}));
    EXPECT_EQ(Bytes(view().pixels, 640, 512), shown);
}

// A deep view inside the set at a million iterations would take minutes: its progress shows,
// Escape stops it, and the next zoom draws as ever.
TEST_F(DeepExplorer, ALongDeepRunShowsItsProgressAndEscapeStopsIt) {
    const ViewBoxes boxes = FractalSettingsDialog::kViewBoxes;
    driver::OnNextDialog([&](Dialog& d) {
        driver::PasteText(d, boxes.centerX, "-0.1");
        driver::PasteText(d, boxes.centerY, "0.1");
        driver::PasteText(d, boxes.zoom, "1e15");
        driver::PasteText(d, boxes.iterations, "1000000");
        driver::PressButton(d, IDOK);
    });
    ASSERT_TRUE(driver::ChooseMenuCommand(*window, CMainWindow::kFractalSettings));
    driver::ProcessEvents();
    ASSERT_TRUE(r().DrawsDeep());
    ASSERT_TRUE(view().Computing());
    EXPECT_TRUE(driver::ProcessUntil(
        [&] { return std::regex_match(window->StatusText(), std::regex("[0-9]+ %")); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Escape));
    // A bound for liveness only: the workers see the cancel within milliseconds.
    EXPECT_TRUE(driver::ProcessUntil([&] { return r().done.load(); }, 5000));
    WaitForView();
    EXPECT_TRUE(std::regex_match(window->StatusText(), std::regex("Stopped after .*")))
        << window->StatusText();

    driver::OnNextDialog([&](Dialog& d) {
        driver::PasteText(d, boxes.iterations, "300");
        driver::PressButton(d, IDOK);
    });
    Choose(CMainWindow::kFractalSettings);
    driver::Drag(view().window, Qt::LeftButton, {{288, 230}, {353, 282}});
    WaitForView();
    ASSERT_TRUE(r().DrawsDeep());
    EXPECT_TRUE(std::regex_match(window->StatusText(), std::regex("Done in .*")))
        << window->StatusText();
    EXPECT_EQ(Bytes(view().pixels, 640, 512), CommandLinePicture(r()));
}

// A flight through recorded deep keys goes at constant zoom speed from the first key's
// picture to the last's.
TEST_F(DeepExplorer, AFlightThroughDeepKeysStartsAndEndsOnTheirPicturesAtOneZoomFactor) {
    for (int i = 0; i < 4; ++i) {  // 324 iterations
        driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier);
        WaitForView();
    }
    GoDeep();
    Choose(CMainWindow::kStartRecording);
    std::vector<std::vector<std::uint8_t>> keyPictures{Bytes(view().pixels, 640, 512)};
    for (int step = 0; step < 2; ++step) {
        ZoomAroundPoint(65);  // by 640 / 65 each: one zoom factor all along
        keyPictures.push_back(Bytes(view().pixels, 640, 512));
    }
    Choose(CMainWindow::kStopRecording);

    driver::OnNextDialog([&](Dialog& d) {
        driver::TypeText(d, MoveAnimationDialog::kFramesBetweenSteps, "4");
        Compute(d);
        driver::PressButton(d, IDCANCEL);
    });
    Choose(CMainWindow::kComputeZoomAnimation);
    const CAnimObject* flight = window->animations.currentAnimation.get();
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->Complete());
    ASSERT_EQ(flight->frameCount, 8);
    const auto frame = [&](int k) -> const CFractal& {
        return *flight->frames[static_cast<std::size_t>(k)];
    };
    EXPECT_EQ(Bytes(frame(0).pixels, 640, 512), keyPictures.front());
    EXPECT_EQ(Bytes(frame(7).pixels, 640, 512), keyPictures.back());
    const auto zoomOf = [&](int k) { return PlaceNow(frame(k)).zoom.ToDouble(); };
    const double step = zoomOf(1) / zoomOf(0);
    EXPECT_GT(step, 1.2);
    for (int k = 1; k < 8; ++k) {
        EXPECT_NEAR(zoomOf(k) / zoomOf(k - 1), step, 0.01 * step) << k;
    }
}

}  // namespace
