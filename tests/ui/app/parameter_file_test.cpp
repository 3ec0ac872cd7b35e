// Parameter files in the explorer: "Save parameters...", "Open parameters..." and the PNG
// pictures of "Save image to file", which carry their scene.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "core/params/scene.h"
#include "core/params/scene_file.h"
#include "tests/ui/app/explorer_fixture.h"
#include "video/video_writer.h"

using namespace explorer_test;

namespace {

using W = CMainWindow;

// A lossless video of two grey 16 x 8 frames whose container carries scene (may be empty).
void WriteVideo(const std::string& path, const std::string& scene) {
    // The pixel data needs three bytes for each of the 16 x 8 pixels, 384 in all. An ASSERT that
    // fails in here ends this helper but not the test calling it, which then goes on and opens
    // whatever was written so far.
    VideoWriter writer;
    const VideoFormat format{.width = 16, .height = 8, .rate = {12, 1}, .codec = VideoCodec::kFfv1};
    ASSERT_TRUE(writer.Open(path, format, scene).ok());
    const std::vector<std::uint8_t> frame(16 * 8 * 3, 77);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(writer.AddFrame(frame.data()).ok());
    }
    ASSERT_TRUE(writer.Finish().ok());
}

// The items whose check marks follow the view's renderer.
constexpr unsigned kMarked[] = {W::kMandelbrot, W::kJulia,    W::kBlurNone,     W::kBlurLight,
                                W::kBlurStrong, W::kClassic,  W::kSmooth,       W::kPalette1,
                                W::kPalette2,   W::kPalette3, W::kCustomPalette};

// The tests compare two snapshots, the pixels from Picture() and the list from CheckedItems(),
// taken before and after a file is opened. Neither changes the window, so they can be taken
// anywhere between two commands.
class ParameterFiles : public Explorer {
  protected:
    // The result follows the order of kMarked, not the order in which items were chosen. A literal
    // list to compare with must keep that order: blur before colouring, colouring before palette.
    std::vector<unsigned> CheckedItems() {
        std::vector<unsigned> checked;
        for (unsigned id : kMarked) {
            if (menu().IsItemChecked(id)) {
                checked.push_back(id);
            }
        }
        return checked;
    }
    // The size is fixed, so a renderer whose picture is compared with this one must be made 640 x
    // 512 as well.
    std::vector<std::uint8_t> Picture() { return Bytes(view().pixels, 640, 512); }
    // The answer is queued first because the command asks for the path while Choose() is still
    // running.
    void Open(const std::string& path) {
        driver::AnswerNextOpenPrompt(path);
        Choose(W::kOpenParameters);
    }
    // A zoomed view in palette 2, smooth colouring and light blur, away from every default.
    void ExploreSomewhere() {
        // The drag starts a new view, which WaitForView() lets finish before the menu commands
        // change how it is drawn.
        driver::Drag(view().window, Qt::LeftButton, {{300, 200}, {420, 290}});
        WaitForView();
        Choose(W::kPalette2);
        Choose(W::kSmooth);
        Choose(W::kBlurLight);
    }
};

TEST_F(ParameterFiles, SavedParametersOpenAgainToTheSamePictureAndChecks) {
    ExploreSomewhere();
    // Taken before saving, these two are what the opened file has to bring back.
    const std::vector<std::uint8_t> explored = Picture();
    const std::vector<unsigned> checks = CheckedItems();
    driver::AnswerNextSavePrompt(TempPath("view"));  // the extension is added
    Choose(W::kSaveParameters);
    const SavePrompt& prompt = driver::SavePromptsShown().back();
    EXPECT_EQ(prompt.defaultExtension, "qvp");
    ASSERT_EQ(prompt.filters.size(), 1u);
    EXPECT_EQ(prompt.filters[0].name, "Quilvane parameters");
    EXPECT_EQ(prompt.filters[0].pattern, "*.qvp");
    ASSERT_TRUE(std::filesystem::exists(TempPath("view.qvp")));

    // Zoom, palette, colouring and blur are all moved away from what was saved. Without this,
    // opening could do nothing and the comparisons below would still pass; the ASSERT_NE proves
    // that the picture really changed.
    Choose(W::kResetSettings);
    Choose(W::kPalette1);
    Choose(W::kClassic);
    Choose(W::kBlurNone);
    ASSERT_NE(Picture(), explored);
    // Read after the resets, so that opening the file is the one step between the two counts.
    const int history = r().history.historyCount;
    Open(TempPath("view.qvp"));
    EXPECT_EQ(Picture(), explored);
    EXPECT_EQ(CheckedItems(), checks);
    EXPECT_EQ(r().history.historyCount, history);  // the view before is no history entry
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix; the time that follows may vary.
    EXPECT_EQ(window->StatusText().rfind("Done in ", 0), 0u) << window->StatusText();
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
    const OpenPrompt& open = driver::OpenPromptsShown().back();
    ASSERT_FALSE(open.filters.empty());
    EXPECT_EQ(open.filters[0].pattern, "*.qvp *.png *.mkv *.mp4");

    // A recording keeps the renderer its keys come from.
    Choose(W::kStartRecording);
    // Opening a file could replace the renderer, so it is grayed until the stop. Saving just reads
    // the scene and stays enabled.
    EXPECT_FALSE(menu().IsItemEnabled(W::kOpenParameters));
    EXPECT_TRUE(menu().IsItemEnabled(W::kSaveParameters));
    Choose(W::kStopRecording);
    EXPECT_TRUE(menu().IsItemEnabled(W::kOpenParameters));
}

TEST_F(ParameterFiles, AJuliaSceneSwitchesTheKindAndItsMenuAndWarnsOfUnknownKeys) {
    // These 12 values and the 3.5 are passed to MakeColorTable() again further down, where the
    // window's palette is compared with a table built afresh.
    const std::vector<std::uint8_t> colors = {0, 0, 128, 255, 200, 40, 250, 250, 250, 0, 0, 0};
    Scene scene;
    scene.picture = Scene::StartingPicture(FractalKind::Julia);
    scene.picture.view = PlacedView(0.1, -0.2, 1.7, 60, 2.5);
    scene.picture.view.seedX = -0.8;
    scene.picture.view.seedY = 0.156;
    scene.picture.coloring = {
        .paletteIndex = -1, .customTable = MakeColorTable(colors, 12, 3.5), .smoothColoring = 1};
    const std::string path = TempPath("julia.qvp");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open() reads it.
    std::ofstream(path) << SceneText(scene) << "dither = \"fine\"\n";  // into [coloring]
    // The expected picture comes from a renderer of its own, apart from the window, given the same
    // scene through ApplyScene(). It has the 640 x 512 size that Picture() reads.
    auto reference = MakeRenderer(DefaultSettings(FractalKind::Julia, 640, 512), nullptr);
    ApplyScene(scene, *reference);
    reference->Render(0, 1);

    // The unknown key brings up a message box although the file does open. Its icon is
    // Information, where a file that is refused gets Warning.
    driver::AnswerNextMessageBox(IDOK);
    Open(path);
    ASSERT_EQ(view().fractalKind, FractalKind::Julia);
    EXPECT_EQ(window->GetMenu(), window->juliaMenu.get());
    EXPECT_EQ(Picture(), Bytes(reference->pixels, 640, 512));
    EXPECT_EQ(CheckedItems(),
              (std::vector<unsigned>{W::kJulia, W::kBlurNone, W::kSmooth, W::kCustomPalette}));
    // Besides colouring the view, the custom table has to reach the window's own Julia palette.
    EXPECT_TRUE(SameTable(window->palettes.juliaCustomPalette, MakeColorTable(colors, 12, 3.5)));
    ASSERT_EQ(driver::MessageBoxesShown().size(), 1u);
    const driver::ShownMessageBox& box = driver::MessageBoxesShown()[0];
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_NE(box.text.find("dither"), std::string::npos) << box.text;

    // Saved from the explorer, the scene is the one it was opened from.
    driver::AnswerNextSavePrompt(TempPath("again.qvp"));
    Choose(W::kSaveParameters);
    // Reading the saved file directly shows what was written: an equal scene and no warnings, so
    // the unknown key of the first file was not passed on.
    SceneRead again = ReadSceneFile(TempPath("again.qvp"));
    ASSERT_TRUE(again.scene) << again.problem;
    EXPECT_EQ(*again.scene, scene);
    EXPECT_TRUE(again.warnings.empty());

    // And back to the Mandelbrot set through a file of its own.
    WriteSceneFile(TempPath("mandelbrot.qvp"), Scene{});
    // A default Scene is of the Mandelbrot kind, so opening it has to change both the renderer's
    // kind and the menu back.
    Open(TempPath("mandelbrot.qvp"));
    EXPECT_EQ(view().fractalKind, FractalKind::Mandelbrot);
    EXPECT_EQ(window->GetMenu(), window->mandelbrotMenu.get());
    EXPECT_EQ(Picture(), DefaultPicture());
    EXPECT_EQ(CheckedItems(),
              (std::vector<unsigned>{W::kMandelbrot, W::kBlurNone, W::kClassic, W::kPalette1}));
}

TEST_F(ParameterFiles, APngSavedAsTheImageCarriesTheViewBack) {
    ExploreSomewhere();
    const std::vector<std::uint8_t> explored = Picture();
    // Scripts are used up in the order they are queued: this one chooses the size, the one below
    // serves the dialog that follows.
    driver::OnNextDialog([](Dialog& d) {
        driver::SelectListItem(d, 1000, 0);  // 800 x 600: another shape than the view's
        driver::PressButton(d, IDOK);
    });
    driver::AnswerNextSavePrompt(TempPath("picture.png"));
    // This script presses nothing. It keeps events running until the dialog closes by itself, so
    // Choose() returns once saving has ended.
    driver::OnNextDialog([](Dialog& d) { driver::ProcessUntil([&] { return !d.IsOpen(); }); });
    Choose(W::kSaveImage);
    const SavePrompt& prompt = driver::SavePromptsShown().back();
    ASSERT_EQ(prompt.filters.size(), 2u);
    EXPECT_EQ(prompt.filters[0].name, "BitMap Files");
    EXPECT_EQ(prompt.filters[1].name, "PNG Files");
    EXPECT_EQ(prompt.filters[1].pattern, "*.png");
    QImage png(QString::fromStdString(TempPath("picture.png")));
    // The image is 4:3 while the view is 5:4. The comparison with the explored pixels below
    // therefore shows that the file carries the view itself and not the shape of the image.
    EXPECT_EQ(png.size(), QSize(800, 600));

    Choose(W::kResetSettings);
    Choose(W::kBlurNone);
    Open(TempPath("picture.png"));
    EXPECT_EQ(Picture(), explored);
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
}

TEST_F(ParameterFiles, AVideoOfOursCarriesItsSceneBack) {
    ExploreSomewhere();
    const std::vector<std::uint8_t> explored = Picture();
    // The frames are plain grey, so the explored picture can come back through the scene text in
    // the container and in no other way.
    WriteVideo(TempPath("flight.mkv"), SceneText(SceneOf(r())));
    Choose(W::kResetSettings);
    Open(TempPath("flight.mkv"));
    EXPECT_EQ(Picture(), explored);
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
}

TEST_F(ParameterFiles, AFileThatCannotBeOpenedIsSaidAndChangesNothing) {
    ExploreSomewhere();
    const std::vector<std::uint8_t> explored = Picture();
    // Each snapshot is taken once and serves all eight cases, because no case may change anything.
    const std::vector<unsigned> checks = CheckedItems();
    const FractalView before = r().View();
    const int history = r().history.historyCount;
    const std::string status = window->StatusText();

    // The unclosed header stands on the fourth line, hence the ":4" expected below. The julia kind
    // before it is well formed, so the check for Mandelbrot in the loop shows that a file is not
    // applied halfway.
    std::ofstream(TempPath("damaged.qvp")) << "quilvane = 1\n[fractal]\nkind = \"julia\"\n[view\n";
    std::ofstream(TempPath("wrong.qvp")) << "quilvane = 1\n[fractal]\niterations = -3\n";
    // This one lacks the "quilvane = 1" line that the two files above begin with.
    std::ofstream(TempPath("other.toml")) << "[fractal]\nkind = \"julia\"\n";
    // The length is given because the second byte is zero; built from the literal alone, the
    // string would end after one byte.
    std::ofstream(TempPath("binary.qvp"), std::ios::binary) << std::string("\x89\0\x01\xff", 4);
    QImage foreign(16, 16, QImage::Format_RGB32);
    foreign.fill(Qt::red);
    ASSERT_TRUE(foreign.save(QString::fromStdString(TempPath("foreign.png"))));
    WriteVideo(TempPath("bare.mkv"), "");
    // The extension is a right one, so the refusal has to come from its being a directory.
    const std::filesystem::path folder = TempPath("folder.qvp");
    std::filesystem::create_directory(folder);
    const struct {
        std::string name;
        std::string said;  // a part of the message besides the file's path
    } cases[] = {
        {"damaged.qvp", ":4"},  // the line
        {"wrong.qvp", "fractal.iterations"},
        {"other.toml", "not a Quilvane parameter file"},
        {"binary.qvp", "binary"},
        {"foreign.png", "no Quilvane parameters"},
        {"bare.mkv", "no Quilvane parameters"},
        {"folder.qvp", "not a regular file"},
        {"missing.qvp", "Cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued before Open(), since the message appears while the command runs.
        driver::AnswerNextMessageBox(IDOK);
        Open(TempPath(c.name.c_str()));
        ASSERT_EQ(driver::MessageBoxesShown().size(), 1u);
        const driver::ShownMessageBox& box = driver::MessageBoxesShown().back();
        EXPECT_EQ(box.caption, "Open parameters");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_NE(box.text.find(TempPath(c.name.c_str())), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.said), std::string::npos) << box.text;
        EXPECT_EQ(view().fractalKind, FractalKind::Mandelbrot);
        EXPECT_EQ(r().View(), before);
        EXPECT_EQ(r().history.historyCount, history);
        EXPECT_EQ(Picture(), explored);
        EXPECT_EQ(CheckedItems(), checks);
        EXPECT_EQ(window->StatusText(), status);
        // Clears the recorded boxes, so that the next round again finds exactly one and the check
        // after the loop finds none.
        driver::FinishTest();
    }

    // Cancel opens nothing and says nothing.
    driver::AnswerNextOpenPrompt(std::nullopt);
    Choose(W::kOpenParameters);
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
    EXPECT_EQ(Picture(), explored);
}

TEST_F(ParameterFiles, AFileThatCannotBeSavedIsSaidWithItsName) {
    // The folder does not exist, so writing fails after the prompt was answered. Both answers are
    // queued up front because one command goes through both.
    driver::AnswerNextSavePrompt("/nonexistent-folder/view.qvp");
    driver::AnswerNextMessageBox(IDOK);
    Choose(W::kSaveParameters);
    ASSERT_EQ(driver::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(driver::MessageBoxesShown()[0].caption, "Save parameters");
    EXPECT_NE(driver::MessageBoxesShown()[0].text.find("/nonexistent-folder/view.qvp"),
              std::string::npos)
        << driver::MessageBoxesShown()[0].text;
}

}  // namespace
