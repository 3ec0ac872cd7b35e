// "Animation of exponent change" through the menu: validation, Compute and Run, the frame-size
// list, the rate, the replace question, cancelling, the opening values and the player on the
// engine's frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "tests/ui/app/explorer_fixture.h"
#include "tests/video/video_reader.h"
#include "ui/anim/exponent_dialog.h"
#include "ui/anim/player_dialog.h"
#include "video/video_scene.h"

using namespace explorer_test;

namespace {

// Item ids come from the dialog classes, so the tests follow a renumbering there. The button that
// reads Compute or Run is addressed by its plain id 1 throughout.
constexpr int kFrames = ExponentAnimationDialog::kFrames;
constexpr int kFps = AnimationDialog::kFramesPerSecond;
constexpr int kInitial = ExponentAnimationDialog::kInitialExponent;
constexpr int kFinal = ExponentAnimationDialog::kFinalExponent;
constexpr int kSize = AnimationDialog::kFrameSize;
constexpr int kSave = AnimationDialog::kSaveToFile;

// The surface's picture as PixelBuffer bytes (bottom row first).
std::vector<std::uint8_t> OnScreen(const AnimationPlayer& player) {
    // Converting to a fixed 32-bit format first makes the pixel reads independent of the format
    // the grab came in. The walk goes from the last QImage row up, because row 0 is the top, and
    // writes blue, green, red with no row padding: a 640 by 512 picture gives 983040 bytes, the
    // first three from pixel (0, 511).
    QImage shown =
        driver::GrabClient(player.surface()->window).convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint8_t> bytes;
    for (int y = shown.height() - 1; y >= 0; --y) {
        for (int x = 0; x < shown.width(); ++x) {
            QRgb p = shown.pixel(x, y);
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qGreen(p)),
                          static_cast<std::uint8_t>(qRed(p))});
        }
    }
    return bytes;
}

// Every test drives the dialog through a script handed to Open. What the script computes lives in
// the window's animation store, so it outlasts the dialog and can be checked after Open returns or
// by opening the dialog again.
class ExponentAnimation : public Explorer {
  protected:
    // Opens the dialog from the menu and runs script inside it; closes it after.
    void Open(std::function<void(ExponentAnimationDialog&)> script) {
        // The handler has to be registered before the menu command, which brings the dialog up. An
        // ASSERT inside it leaves only the lambda, so with a wrong template id the cast and the
        // script are never reached.
        driver::OnNextDialog([script](Dialog& d) {
            ASSERT_EQ(d.Template()->id, 107);
            script(static_cast<ExponentAnimationDialog&>(d));
            // A failed ASSERT in the script returns here, not out of the test, so the dialog still
            // gets closed. The check covers scripts that have already ended it themselves.
            if (d.IsOpen()) {
                driver::PressButton(d, IDCANCEL);
            }
        });
        Choose(40004);
    }
    // Takes text, not numbers, so that empty, malformed and overflowing input can be typed too.
    // The frame size is left as it is; tests that need a certain size select it separately.
    static void Fill(Dialog& d, const char* frames, const char* fps, const char* initial,
                     const char* final) {
        driver::TypeText(d, kFrames, frames);
        driver::TypeText(d, kFps, fps);
        driver::TypeText(d, kInitial, initial);
        driver::TypeText(d, kFinal, final);
    }
    // A borrowed pointer, null until something has been built. Computing can replace the object,
    // so call this again after each Compute instead of keeping the result.
    CAnimObject* animation() { return window->animations.currentAnimation.get(); }
    bool ready() { return window->animationChoice.animationReady; }

    // A complete Julia animation of 120 frames at 30 frames per second, not computed.
    void PutJuliaAnimation(bool complete) {
        // The seed path must exist and have its frame count set before Replace, which dereferences
        // it to build the animation.
        auto& store = window->animations;
        store.seedPath = MakeDefaultSeedPath();
        store.seedPath->framesPerSegment = 120;
        store.Replace<CJuliaAnimObject>(pool, *store.seedPath, 30, 64, 0, nullptr);
        // Setting the counter by hand passes the animation off as finished without rendering a
        // frame. Zero makes it an unfinished one, which the dialog replaces without asking.
        animation()->framesDone = complete ? animation()->frameCount : 0;
    }
};

}  // namespace

// Rows with several bad fields pin the order of the checks: frames, rate, starting exponent,
// ending exponent. In the third row the 5 frames pass and the rate 0 fails, so the rate's message
// is expected although both exponents are bad as well.
TEST_F(ExponentAnimation, FieldsAreValidatedInOrderAndAnExponentOfOnePasses) {
    struct Case {
        const char *frames, *fps, *initial, *final, *message;
    } cases[] = {
        {"0", "0", "0.5", "0.5", "Invalid number of frames, have to be greater than 0"},
        {"", "24", "2", "3", "Invalid number of frames, have to be greater than 0"},
        {"5", "0", "0.5", "0.5", "Invalid number of frames per second, have to be greater than 0"},
        {"5", "24", "0.99", "0.5", "Invalid value of starting exponent, have to be greater than 1"},
        {"5", "24", "abc", "3", "Invalid value of starting exponent, have to be greater than 1"},
        {"5", "24", "2", "0.99", "Invalid value of ending exponent, have to be greater than 1"},
        // Past double precision: every frame after the first would be black.
        {"5", "24", "1e999", "3", "Invalid value of starting exponent, have to be a finite number"},
        {"5", "24", "2", "1e999", "Invalid value of ending exponent, have to be a finite number"},
    };
    Open([&](ExponentAnimationDialog& d) {
        for (const Case& c : cases) {
            Fill(d, c.frames, c.fps, c.initial, c.final);
            // The answer is queued before the press because the message box comes up during it.
            // The box's text is then read from the record of boxes shown.
            driver::AnswerNextMessageBox(IDOK);
            ASSERT_TRUE(driver::PressButton(d, 1));
            const auto& shown = driver::MessageBoxesShown().back();
            EXPECT_EQ(shown.text, c.message) << c.frames << " " << c.fps << " " << c.initial;
            EXPECT_EQ(shown.caption, "Incorrect data");
            EXPECT_EQ(shown.icon, QMessageBox::Warning);
            // Still null after each refusal: validation comes before anything is built, so a
            // refused row leaves no state for the next one.
            EXPECT_EQ(animation(), nullptr);
            EXPECT_EQ(d.GetItemText(1), "Compute");
        }
        // The lower bound itself is accepted where 0.99 was refused, and the two exponents may be
        // equal.
        Fill(d, "2", "24", "1", "1");
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(static_cast<CExpAnimObject*>(animation())->initialExponent, 1);
}

TEST_F(ExponentAnimation, ComputeTurnsIntoRunWhichPlaysTheEnginesFrames) {
    Open([&](ExponentAnimationDialog& d) {
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_FALSE(d.IsItemEnabled(kSave));
        // Entry 1 of the size list is the 640 by 512 picture, the size the reference renderer
        // below is made with. Other tests pick entry 0, which gives 320 by 256.
        EXPECT_EQ(d.GetComboSelection(kSize), 1);
        // Few frames: fractional exponents are slow under the sanitizers.
        Fill(d, "4", "24", "2.0", "3.0");
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_TRUE(d.IsItemEnabled(kSave));
        EXPECT_TRUE(ready());

        const CAnimObject& a = *animation();
        ASSERT_EQ(a.frameCount, 4);
        ASSERT_TRUE(a.Complete());
        // The exponent is spread evenly with both ends included: 4 frames make 3 steps, so from 2
        // to 3 each step is 1/3 and frame 3 lands on 3. The comparison is exact, with no tolerance
        // for another way of rounding.
        EXPECT_EQ(a.frames[1]->exponent, 2 + 1.0 / 3);
        // A reference for the last frame, rendered on its own at exponent 3 without going through
        // the animation.
        auto last = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
        last->exponent = 3;
        last->Render(0, 1);
        // The player opens during the press of Run below, so its handler is set first. It can
        // capture locals by reference because it runs before that press returns.
        driver::OnNextDialog([&](Dialog& shown) {
            auto& player = static_cast<AnimationPlayer&>(shown);
            EXPECT_EQ(player.Template()->id, 113);
            EXPECT_EQ(OnScreen(player), DefaultPicture()) << "frame 0 is the main picture";
            // Slider positions count from 0, so 3 is the last of the 4 frames. Pending events are
            // processed before the grab so that the window has drawn the new frame.
            ASSERT_TRUE(driver::MoveTrackbar(player, AnimationPlayer::kSlider, 3));
            driver::ProcessEvents();
            EXPECT_EQ(OnScreen(player), Bytes(last->pixels, 640, 512));
            // Checks the stored frame apart from the screen, which tells a wrongly rendered frame
            // from one that is wrongly displayed.
            EXPECT_EQ(Bytes(a.frames[3]->ownPixels.data(), 640, 512),
                      Bytes(last->pixels, 640, 512));
            player.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(driver::PressButton(d, 1));
    });
}

// The button shows Run while the boxes describe the computed animation and Compute once they
// differ, so going back to the old values restores Run without computing. The rate takes no part
// in that comparison; it is passed on to the animation as it is typed.
TEST_F(ExponentAnimation, TheFrameSizeSwitchesToComputeAndBackToRunAndTheRateKeepsRun) {
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "3", "24", "2", "3");
        driver::SelectListItem(d, kSize, 0);
        Compute(d);
        ASSERT_EQ(d.GetItemText(1), "Run");
        driver::SelectListItem(d, kSize, 2);
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_FALSE(ready());
        driver::SelectListItem(d, kSize, 0);  // no computing dialog opens: none is expected
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_TRUE(ready());
        driver::TypeText(d, kFps, "7");
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_EQ(animation()->fps, 7);
        driver::TypeText(d, kFps, "");  // a box the player cannot go by: the rate stays
        EXPECT_EQ(animation()->fps, 7);
        // An exponent counts like the size does: 2.5 no longer matches the frames computed from 2,
        // and typing 2 again does.
        driver::TypeText(d, kInitial, "2.5");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::TypeText(d, kInitial, "2");
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
    // Opened again: Run at once, the list on the frames' size, the animation ready to save,
    // and the player of that size.
    Open([&](ExponentAnimationDialog& d) {
        // The box was left empty when the dialog closed, yet it opens with 7, the last rate the
        // animation accepted.
        EXPECT_EQ(d.GetItemText(kFps), "7");
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_EQ(d.GetComboSelection(kSize), 0);
        EXPECT_TRUE(d.IsItemEnabled(kSave));
        // The small size has a player template of its own, 112, where the 640 by 512 frames were
        // played in 113.
        driver::OnNextDialog([](Dialog& player) {
            EXPECT_EQ(player.Template()->id, 112);
            player.EndDialog(IDCANCEL);
        });
        driver::TypeText(d, kFps, "24");
        ASSERT_TRUE(driver::PressButton(d, 1));
    });
}

TEST_F(ExponentAnimation, OpeningValuesFollowTheAnimationInMemoryOfEveryKind) {
    Open([&](ExponentAnimationDialog& d) {
        // With no animation in memory the dialog opens on its defaults.
        EXPECT_EQ(d.GetItemText(kFrames), "40");
        EXPECT_EQ(d.GetItemText(kFps), "24");
        EXPECT_EQ(d.GetItemText(kInitial), "2.0");
        EXPECT_EQ(d.GetItemText(kFinal), "3.0");
        // Both exponents are exact in binary, so the reopened boxes can be expected to show the
        // same digits. The end lies below the start, which is allowed.
        Fill(d, "2", "9", "2.125", "1.5");
        driver::SelectListItem(d, kSize, 0);
        Compute(d);
    });
    Open([&](ExponentAnimationDialog& d) {
        EXPECT_EQ(d.GetItemText(kFrames), "2");
        EXPECT_EQ(d.GetItemText(kFps), "9");
        EXPECT_EQ(d.GetItemText(kInitial), "2.125");
        EXPECT_EQ(d.GetItemText(kFinal), "1.5");
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
    // From an animation of another kind only the frame count and the rate carry over. The
    // exponents return to their defaults, and the button stays on Compute even though that
    // animation counts as complete.
    PutJuliaAnimation(true);
    Open([&](ExponentAnimationDialog& d) {
        EXPECT_EQ(d.GetItemText(kFrames), "120");
        EXPECT_EQ(d.GetItemText(kFps), "30");
        EXPECT_EQ(d.GetItemText(kInitial), "2.0");
        EXPECT_EQ(d.GetItemText(kFinal), "3.0");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_FALSE(ready());
    });
    ZoomPath path;
    path.AddKey(r().View());
    path.AddKey(r().View());
    // The 12 and the 5 come back below as the rate and the frame count.
    window->animations.Replace<CMoveAnimObject>(pool, r(), path, 12, 5, 2, nullptr, 0);
    Open([&](ExponentAnimationDialog& d) {
        EXPECT_EQ(d.GetItemText(kFrames), "5");
        EXPECT_EQ(d.GetItemText(kFps), "12");
        EXPECT_EQ(d.GetItemText(kInitial), "2.0");
    });
    window->animations.currentAnimation.reset();  // before the path it refers to
}

TEST_F(ExponentAnimation, ReplacingAComputedAnimationOfAnotherKindAsksFirst) {
    PutJuliaAnimation(true);
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "2", "24", "2", "3");
        driver::AnswerNextMessageBox(IDCANCEL);
        // Pressed directly, not through Compute, because after Cancel no computation starts. The
        // Julia animation must still be in memory afterwards.
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& asked = driver::MessageBoxesShown().back();
        EXPECT_EQ(asked.caption, "Animation already exists");
        EXPECT_EQ(asked.text,
                  "There is already computed animation in memory, continuing will delete this "
                  "animation. Do you want to continue?");
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(animation()->kind, CAnimObject::kJulia);
        EXPECT_EQ(d.GetItemText(1), "Compute");

        driver::AnswerNextMessageBox(IDOK);
        Compute(d);
        EXPECT_EQ(animation()->kind, CAnimObject::kExponent);
        EXPECT_EQ(animation()->frameCount, 2);
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
    // An incomplete animation of another kind goes without a question.
    PutJuliaAnimation(false);
    // The count is taken before the dialog opens, so an unexpected question would show up as a
    // larger number at the end.
    std::size_t asked = driver::MessageBoxesShown().size();
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "2", "24", "2", "3");
        Compute(d);
    });
    EXPECT_EQ(driver::MessageBoxesShown().size(), asked);
    EXPECT_EQ(animation()->kind, CAnimObject::kExponent);
}

TEST_F(ExponentAnimation, ACancelledComputationKeepsTheButtonsAsTheyWere) {
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "3", "24", "2", "3");
        driver::SelectListItem(d, kSize, 0);
        Compute(d, true);  // cancelled before the first success: Save stays disabled
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_FALSE(d.IsItemEnabled(kSave));
        EXPECT_FALSE(animation()->Complete());
        Compute(d);
        ASSERT_TRUE(d.IsItemEnabled(kSave));
        // A changed frame count makes the finished 3 frames stale, so the next Compute starts a
        // new animation.
        driver::TypeText(d, kFrames, "4");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        Compute(d, true);
        EXPECT_EQ(d.GetItemText(1), "Compute");
        // Save was enabled by the earlier success and a cancel does not take that back. The
        // animation in memory is already the new one, with 4 frames and incomplete, so the
        // finished one is gone.
        EXPECT_TRUE(d.IsItemEnabled(kSave));
        EXPECT_FALSE(ready());
        EXPECT_EQ(animation()->frameCount, 4);
        EXPECT_FALSE(animation()->Complete());
        Compute(d);  // computed again, on fresh frames
        EXPECT_TRUE(animation()->Complete());
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
}

TEST_F(ExponentAnimation, FramesThatDoNotFitInMemoryAreRefusedAndNothingIsHalfBuilt) {
    Open([&](ExponentAnimationDialog& d) {
        // This count still fits in 32 signed bits, whose limit is 2147483647. The second one,
        // 4294967295, does not and would turn into -1 if narrowed, so finding its digits in the
        // message shows that the typed value survived.
        Fill(d, "2000000000", "24", "2", "3");
        driver::SelectListItem(d, kSize, 2);
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.caption, "Quilvane error");
        EXPECT_NE(shown.text.find("2000000000"), std::string::npos) << shown.text;
        EXPECT_EQ(animation(), nullptr);
        // The message names the count typed, also past 32 signed bits.
        Fill(d, "4294967295", "24", "2", "3");
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        EXPECT_NE(driver::MessageBoxesShown().back().text.find("4294967295"), std::string::npos)
            << driver::MessageBoxesShown().back().text;
        EXPECT_EQ(animation(), nullptr);
        EXPECT_EQ(d.GetItemText(1), "Compute");
        // After two refusals an ordinary count must still compute in the same dialog.
        Fill(d, "2", "24", "2", "3");
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
}

TEST_F(ExponentAnimation, SaveToFileWritesEveryFrameAtTheTypedRate) {
    const std::string mkv = TempPath("exponent.mkv"), avi = TempPath("exponent.avi");
    // Files left from an earlier run are removed, so a save that wrote nothing cannot pass on old
    // contents.
    std::remove(mkv.c_str());
    std::remove(avi.c_str());
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "3", "7", "2", "3");
        driver::SelectListItem(d, kSize, 0);
        Compute(d);
        for (const std::string& path : {mkv, avi}) {
            // The file name and the handler for the progress dialog are both queued before Save is
            // pressed. The handler only pumps events until the dialog closes by itself at the end
            // of writing.
            driver::AnswerNextSavePrompt(path);
            driver::OnNextDialog([](Dialog& saving) {
                EXPECT_EQ(saving.Template()->id, 117);
                driver::ProcessUntil([&] { return !saving.IsOpen(); });
            });
            ASSERT_TRUE(driver::PressButton(d, kSave));
            driver::ProcessEvents();
        }
    });
    const CAnimObject& a = *animation();
    struct Case {
        std::string path;
        AVCodecID codec;
    };
    // The extension chooses the codec. FFV1 is lossless, so its frames must match byte for byte;
    // MJPEG is lossy, so its frames only need a signal-to-noise ratio of at least 35.
    for (const Case& c : {Case{mkv, AV_CODEC_ID_FFV1}, Case{avi, AV_CODEC_ID_MJPEG}}) {
        SCOPED_TRACE(c.path);
        const ReadVideo v = ReadVideoFile(c.path);
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.codec, c.codec);
        // Compares the rates as fractions by value, so an unreduced 14/2 would pass as well.
        EXPECT_EQ(av_cmp_q(v.frameRate, av_make_q(7, 1)), 0);
        ASSERT_EQ(v.frames.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto own = Bytes(a.frames[i]->ownPixels.data(), 320, 256);
            if (c.codec == AV_CODEC_ID_FFV1) {
                EXPECT_EQ(v.frames[i], own) << "frame " << i;  // colours and rows exactly
            } else {
                EXPECT_GE(Psnr(own, v.frames[i]), 35) << "frame " << i;
            }
        }
    }
    // The .mkv keeps the scene it was made from: the first frame's, with the animation.
    const SceneRead scene = ReadSceneOfFile(mkv);
    ASSERT_EQ(scene.problem, "");
    ASSERT_TRUE(scene.scene && scene.scene->animation);
    const AnimationDescription& d = scene.scene->animation->description;
    EXPECT_EQ(d.kind, AnimationKind::Exponent);
    EXPECT_EQ(d.frames, 3);
    EXPECT_EQ(d.fps, (FrameRate{7, 1}));
    EXPECT_EQ(d.initialExponent, 2);
    EXPECT_EQ(d.finalExponent, 3);
    // A single frame's scene lacks the animation, so the one read back is copied in. The
    // comparison then covers the rest of the scene, the description having been checked field by
    // field above.
    Scene first = SceneOf(*a.frames[0]);
    first.animation = scene.scene->animation;
    EXPECT_EQ(*scene.scene, first);
}

TEST_F(ExponentAnimation, SavingIsRefusedWithAMessageAndLeavesNothingBehind) {
    const std::string existing = TempPath("kept.avi");
    { std::ofstream(existing) << "an older video"; }
    const std::string unwritable = TempPath("no-such-folder/clip.avi");
    Open([&](ExponentAnimationDialog& d) {
        Fill(d, "40", "24", "2", "3");  // enough frames to cancel while writing
        driver::SelectListItem(d, kSize, 0);
        Compute(d);
        struct Case {
            const char* fps;
            const char* message;
        } refused[] = {
            {"0", "Invalid number of frames per second, have to be greater than 0"},
            {"1001", "Invalid number of frames per second, have to be at most 1000"},
        };
        // Both ends of the rate's range are tried after a successful Compute, so only the rate can
        // be the reason for the refusal.
        for (const Case& c : refused) {
            driver::TypeText(d, kFps, c.fps);
            driver::AnswerNextMessageBox(IDOK);
            ASSERT_TRUE(driver::PressButton(d, kSave));
            EXPECT_EQ(driver::MessageBoxesShown().back().text, c.message);
            EXPECT_EQ(driver::MessageBoxesShown().back().caption, "Incorrect data");
        }
        EXPECT_TRUE(driver::SavePromptsShown().empty()) << "refused before a name is asked";
        driver::TypeText(d, kFps, "24");

        driver::AnswerNextSavePrompt(unwritable);
        // Three things are queued for one press, in the order they appear: the name prompt, the
        // progress dialog, which closes on its own when the file cannot be written, and the error
        // message naming the path.
        driver::OnNextDialog(
            [](Dialog& saving) { driver::ProcessUntil([&] { return !saving.IsOpen(); }); });
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, kSave));
        driver::ProcessEvents();
        const auto& failed = driver::MessageBoxesShown().back();
        EXPECT_EQ(failed.caption, "Quilvane error");
        EXPECT_NE(failed.text.find(unwritable), std::string::npos) << failed.text;

        // Cancel while writing: the file that was there stays as it was.
        driver::AnswerNextSavePrompt(existing);
        driver::AnswerNextMessageBox(IDOK);  // yes, replace it
        driver::OnNextDialog([](Dialog& saving) {
            driver::PressButton(saving, IDCANCEL);
            driver::ProcessUntil([&] { return !saving.IsOpen(); });  // after the frame in hand
        });
        ASSERT_TRUE(driver::PressButton(d, kSave));
        driver::ProcessEvents();

        // Frames left half rendered by a cancel are not saved.
        driver::TypeText(d, kFrames, "3");
        Compute(d, true);
        // Save stays enabled after the cancelled Compute, so the refusal has to come from the
        // press itself.
        ASSERT_TRUE(d.IsItemEnabled(kSave));
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, kSave));
        EXPECT_EQ(driver::MessageBoxesShown().back().text,
                  "The animation is not completely computed: press Compute before saving it");
    });
    // A size of -1 stands for a file that does not exist.
    EXPECT_EQ(FileSize(unwritable), -1);
    std::ifstream kept(existing);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "an older video");
    // Only the unwritable and the existing path were asked for. The refused rates and the
    // incomplete animation never got as far as the name prompt.
    EXPECT_EQ(driver::SavePromptsShown().size(), 2u);
}
