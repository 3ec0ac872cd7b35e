/*
 * Runs the main window: it starts the default picture, turns menu commands into actions on the
 * fractal view, and shows a run's progress and time in the status line. A command goes from
 * OnMessage through OnCommand to its row in one table, which also gives the menu its check marks
 * and gray items. Notices of computing come back through OnMessage as steps and completions. The
 * view's renderer, the stored palettes and the animation store are shared with the dialogs opened
 * here, so a row can be marked to be dropped while the view computes.
 */
#include "ui/app/main_window.h"

#include <algorithm>
#include <climits>

#include "core/common/status_text.h"
#include "core/deep/deep_place.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "core/output/picture_file.h"
#include "core/params/scene.h"
#include "ui/anim/exponent_dialog.h"
#include "ui/anim/julia_animation_dialog.h"
#include "ui/anim/move_dialog.h"
#include "ui/color/custom_palette_dialog.h"
#include "ui/controls/julia_dialog.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/fractal_settings_dialog.h"
#include "ui/dialogs/render_image_dialog.h"
#include "ui/dialogs/save_prompts.h"
#include "ui/winsys/event_pump.h"
#include "ui/winsys/message_box.h"
#include "ui/winsys/window_notifier.h"
#include "video/video_scene.h"

using namespace winsys;

CMainWindow::CMainWindow(RenderThreadPool& pool)
    : FrameWindow("Quilvane", 640, 512),
      pool_(pool),
      defaultBatch_(pool),
      smallDefaultBatch_(pool) {
    mandelbrotMenu = Menu::Load(resources::kMandelbrotMenu);
    juliaMenu = Menu::Load(resources::kJuliaMenu);
    if (!mandelbrotMenu || !juliaMenu) {
        MessageBox(nullptr, "Window Creation Failed!", "Error!", MB_ICONEXCLAMATION);
        // ok_ is not set on this way out and fractalView stays null; the destructor and
        // CurrentMenu both allow for a null view.
        return;
    }
    CenterOverParent(handle());
    SetMenu(mandelbrotMenu.get());
    defaultMandelbrot =
        MakeRenderer(FractalKind::Mandelbrot, 640, 512, std::make_shared<WindowNotifier>(handle()));
    smallDefaultMandelbrot = MakeRenderer(FractalKind::Mandelbrot, 320, 256, nullptr);
    // Each default picture has a batch of its own, so that OnComputeDone can ask about the large
    // one alone and the destructor can stop both.
    defaultMandelbrot->batch = &defaultBatch_;
    smallDefaultMandelbrot->batch = &smallDefaultBatch_;
    // Set before the start, so that the completion notice is taken for the first picture's and the
    // watch covers the whole run.
    firstPicturePending = true;
    stopWatch.Start();
    defaultMandelbrot->StartRender();

    CreateStatusBar(" Done");
    fractalView = std::make_unique<CControlFractal>(handle(), handle(), stopWatch, pool_);
    palettes.InitCustomPalettes();
    ok_ = true;
}

CMainWindow::~CMainWindow() {
    // Nothing may still compute into the pictures that go with this window; stopped while all
    // that their notices reach is still whole.
    RenderBatch* batches[] = {&defaultBatch_, &smallDefaultBatch_,
                              fractalView ? &fractalView->Batch() : nullptr};
    // All batches are cancelled before the first wait. Cancelling and waiting one by one would let
    // the later ones go on computing while the first is waited for.
    for (RenderBatch* batch : batches) {
        if (batch != nullptr) {
            batch->CancelJobs();
        }
    }
    for (RenderBatch* batch : batches) {
        if (batch != nullptr) {
            batch->WaitIdle();
        }
    }
}

// Without a view the answer is the Mandelbrot menu, the one the constructor installs first.
Menu& CMainWindow::CurrentMenu() const {
    return fractalView != nullptr && fractalView->fractalKind == FractalKind::Julia
               ? *juliaMenu
               : *mandelbrotMenu;
}

LRESULT CMainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return 0;
        case WM_KEYDOWN:
            fractalView->HandleKey(wParam);
            return 0;
        case WM_PROGRESS_STEP:
            OnProgressStep();
            return 0;
        case WM_COMPUTE_DONE:
            OnComputeDone();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return FrameWindow::OnMessage(message, wParam, lParam);
    }
}

void CMainWindow::OnProgressStep() {
    // The text is made from the count before this step, so the first step of a run shows
    // ProgressText(0). SaveImage passes this method to its progress dialog, so a picture for a
    // file counts in the same line.
    std::string text = ProgressText(progressCount);
    progressCount = progressCount + 1;
    SetStatusText(text);
}

// A notice may belong to the default picture or to a run of the view, and it does not say which.
// The batches are asked instead: first whether the default picture has just become complete, then
// whether the view's own run has.
void CMainWindow::OnComputeDone() {
    stopWatch.Stop();
    if (firstPicturePending && defaultBatch_.RunComplete()) {
        firstPicturePending = false;
        // A run the person started meanwhile has drawn its own picture.
        if (fractalView->runsStarted == 0) {
            fractalView->ShowPicture(*defaultMandelbrot);
        }
        // The small picture starts only once the large one is complete. It was made with a null
        // notifier, so its end brings no notice here; OpenJuliaSet looks at its done flag instead.
        smallDefaultMandelbrot->StartRender();
        fractalView->Invalidate();
    }
    if (!fractalView->Batch().RunComplete()) {
        return;
    }
    fractalView->Invalidate();
    // The parts of a run end one by one, and the last may end long after the first: the
    // progress stays until every picture the window shows is complete.
    if (!firstPicturePending) {
        // If a run of the view ends while the default picture is still computing, the view is
        // repainted but the count and the progress text stay. The default picture's completion
        // then comes through here with the flag cleared and shows the time.
        progressCount = 0;
        ShowElapsed(!fractalView->runStopped);
    }
}

void CMainWindow::ShowElapsed(bool complete) {
    const std::uint32_t elapsed = stopWatch.Elapsed();
    SetStatusText(complete ? ElapsedText(elapsed) : StoppedText(elapsed));
}

// One row per command: its id, whether it waits for the view, what it runs and with which number,
// and, where needed, tests for its check mark and for being enabled. OnCommand and RefreshMenu
// both read these rows, so a new command needs its action and marks in one place. The array is
// static, which keeps the returned span valid after the call.
std::span<const CMainWindow::CommandRow> CMainWindow::Commands() {
    using W = CMainWindow;
    constexpr auto blurIs = [](const W& w, int mode) {
        return w.fractalView->renderer->blurMode == mode;
    };
    constexpr auto paletteIs = [](const W& w, int index) {
        return w.fractalView->renderer->paletteIndex == index;
    };
    constexpr auto coloringIs = [](const W& w, int smooth) {
        return w.fractalView->renderer->smoothColoring == smooth;
    };
    // The kind rows pass 0 and 1, so these must stay the values of Mandelbrot and Julia in
    // FractalKind, or the check marks go to the wrong item.
    constexpr auto kindIs = [](const W& w, int kind) {
        return w.fractalView->fractalKind == static_cast<FractalKind>(kind);
    };
    constexpr auto blur = [](W& w, int mode) { w.ChooseBlur(mode); };
    constexpr auto palette = [](W& w, int index) { w.ChoosePalette(index); };
    constexpr auto coloring = [](W& w, int smooth) { w.ChooseColoring(smooth); };
    // A waiting row is dropped, not queued, when its command comes while the view computes. A row
    // whose action changes the renderer must be marked kWaits.
    constexpr bool kWaits = true, kAlways = false;
    static const CommandRow rows[] = {
        {kExit, kAlways, [](W& w, int) { PostMessage(w.handle(), WM_CLOSE, 0, 0); }},
        {kSaveImage, kAlways, [](W& w, int) { w.SaveImage(); }},
        {kOpenParameters, kWaits, [](W& w, int) { w.OpenParameters(); }},
        {kSaveParameters, kAlways, [](W& w, int) { w.SaveParameters(); }},
        {kExponentAnimation, kAlways, [](W& w, int) { w.OpenExponentAnimation(); }},
        {kMandelbrot, kWaits,
         [](W& w, int) {
             // Choosing Mandelbrot while it is already shown does nothing, so the view and its
             // renderer are kept.
             if (w.fractalView->fractalKind == FractalKind::Julia) {
                 w.SwitchToMandelbrot();
             }
         },
         0, kindIs},
        {kJulia, kWaits, [](W& w, int) { w.OpenJuliaSet(); }, 1, kindIs},
        {kFractalSettings, kWaits, [](W& w, int) { w.OpenFractalSettings(); }},
        {kResetSettings, kWaits,
         [](W& w, int) {
             w.fractalView->renderer->ResetView();
             w.RenderAgain();
         }},
        {kStartRecording, kAlways, [](W& w, int) { w.StartRecording(); }, 0, nullptr,
         [](const W& w) { return !w.Recording(); }},
        {kStopRecording, kAlways, [](W& w, int) { w.StopRecording(); }, 0, nullptr,
         [](const W& w) { return w.Recording(); }},
        {kComputeZoomAnimation, kAlways, [](W& w, int) { w.OpenMoveAnimation(); }, 0, nullptr,
         [](const W& w) { return w.zoomAnimationOffered; }},
        {kBlurNone, kWaits, blur, 0, blurIs},
        {kBlurLight, kWaits, blur, 1, blurIs},
        {kBlurStrong, kWaits, blur, 2, blurIs},
        {kJuliaAnimation, kAlways, [](W& w, int) { w.OpenJuliaAnimation(); }},
        {kMoreIterations, kWaits, [](W& w, int) { w.fractalView->IncreaseIterations(); }},
        {kFewerIterations, kWaits, [](W& w, int) { w.fractalView->DecreaseIterations(); }},
        {kClassic, kWaits, coloring, 0, coloringIs},
        {kSmooth, kWaits, coloring, 1, coloringIs},
        {kEditCustomPalette, kWaits, [](W& w, int) { w.OpenCustomPalette(); }},
        {kRecordFullPath, kAlways, [](W& w, int) { w.recordFullPath = !w.recordFullPath; }, 0,
         [](const W& w, int) { return w.recordFullPath; }},
        {kPalette1, kWaits, palette, 0, paletteIs},
        {kPalette2, kWaits, palette, 1, paletteIs},
        {kPalette3, kWaits, palette, 2, paletteIs},
        {kCustomPalette, kWaits, palette, -1, paletteIs},
    };
    return rows;
}

namespace {

// What a recording grays: the commands that would change or replace the renderer the keys are
// taken from, and the other animations, whose dialogs could replace the zoom path's.
constexpr unsigned kGrayedWhileRecording[] = {
    CMainWindow::kExponentAnimation, CMainWindow::kJuliaAnimation,
    CMainWindow::kMandelbrot,        CMainWindow::kJulia,
    CMainWindow::kFractalSettings,   CMainWindow::kResetSettings,
    CMainWindow::kBlurNone,          CMainWindow::kBlurLight,
    CMainWindow::kBlurStrong,        CMainWindow::kOpenParameters,
};

}  // namespace

// Brings check marks and gray items in line with the window's state. It must run again after a
// change of that state, as the menu does not follow by itself.
void CMainWindow::RefreshMenu(Menu& menu) const {
    for (const CommandRow& row : Commands()) {
        if (row.checked != nullptr) {
            menu.CheckItem(row.id, row.checked(*this, row.arg));  // false where menu lacks it
        }
        if (row.enabled != nullptr) {
            menu.EnableItem(row.id, row.enabled(*this));
        }
    }
    // None of these ids has an enabled test in the table, so the two loops never disagree. An id
    // put in both would get the answer of this later loop.
    for (unsigned id : kGrayedWhileRecording) {
        menu.EnableItem(id, !Recording());
    }
}

bool CMainWindow::Recording() const {
    return animations.zoomPath != nullptr && animations.zoomPath->recording;
}

// A command passes three gates before it runs: it must have a row, must not be gray in the current
// menu, and must not need a view that is still computing.
void CMainWindow::OnCommand(unsigned command) {
    auto rows = Commands();
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const CommandRow& r) { return r.id == command; });
    if (row == rows.end()) {
        return;
    }
    // The gray test applies only to items the current menu holds; a command that menu lacks goes
    // on to the next test.
    if (Menu& menu = CurrentMenu(); menu.HasItem(command) && !menu.IsItemEnabled(command)) {
        return;  // a grayed command sent by other means than the menu
    }
    if (row->waitsForView && fractalView->Computing()) {
        return;  // nothing may change the renderer while workers read it
    }
    row->run(*this, row->arg);
    // The menu is looked up anew, because the command may have changed the fractal kind and with
    // it the menu to refresh.
    RefreshMenu(CurrentMenu());
}

// Like the two methods after it, this copies the whole current colouring and changes one field.
// The other choices survive, and Recolor can compare the result with what is in use: light blur
// chosen twice renders once.
void CMainWindow::ChooseBlur(int mode) {
    Coloring c = fractalView->renderer->CurrentColoring();
    c.blurMode = mode;
    Recolor(c);
}

void CMainWindow::ChoosePalette(int index) {
    Coloring c = fractalView->renderer->CurrentColoring();
    c.paletteIndex = index;
    Recolor(c);
}

void CMainWindow::ChooseColoring(int smooth) {
    Coloring c = fractalView->renderer->CurrentColoring();
    c.smoothColoring = smooth;
    Recolor(c);
}

void CMainWindow::Recolor(const Coloring& coloring) {
    CFractal& r = *fractalView->renderer;
    if (r.CurrentColoring() == coloring) {
        return;  // the same choice again starts nothing
    }
    r.ApplyColoring(coloring);
    RenderAgain();
}

void CMainWindow::ShowMenuFor(FractalKind kind) {
    Menu& menu = kind == FractalKind::Julia ? *juliaMenu : *mandelbrotMenu;
    SetMenu(&menu);
}

// Gives the view's renderer the custom colours stored for its kind, without drawing. Both the kind
// and the renderer are read from the view, so the view must have switched before this is called.
void CMainWindow::InstallStoredPalette() {
    CFractal& r = *fractalView->renderer;
    Coloring c = r.CurrentColoring();
    c.customTable = palettes.ForKind(fractalView->fractalKind);
    r.ApplyColoring(c);  // the selection stays at palette 1
}

void CMainWindow::SwitchToMandelbrot() {
    ShowMenuFor(FractalKind::Mandelbrot);
    // The view switches before the palette is installed; the other order would put the Julia
    // colours into the renderer being left.
    fractalView->ShowMandelbrot();
    InstallStoredPalette();
}

// Called once the view already shows the Julia set, so only the menu and the palette are left to
// follow.
void CMainWindow::SwitchedToJulia() {
    ShowMenuFor(FractalKind::Julia);
    InstallStoredPalette();
    RefreshMenu(CurrentMenu());
}

void CMainWindow::OpenJuliaSet() {
    // Until the small default picture is complete the picker shows its own render only.
    const CFractal* small = smallDefaultMandelbrot->done ? smallDefaultMandelbrot.get() : nullptr;
    JuliaSetDialog dialog(*fractalView, small);
    if (dialog.DoModal(handle()) == IDOK) {
        SwitchedToJulia();
    }
}

void CMainWindow::OpenCustomPalette() {
    CustomPaletteDialog dialog(*fractalView, palettes);
    dialog.DoModal(handle());  // an installed palette selects -1, which the check marks follow
}

void CMainWindow::OpenFractalSettings() {
    const FractalKind kind = fractalView->fractalKind;
    // The dialog starts from the view's present seed, not from one left in renderSettings by an
    // earlier opening; after IDOK the seed goes back to the view.
    renderSettings.seed = fractalView->DeepSeedNow();
    FractalSettingsDialog dialog(renderSettings, *fractalView->renderer, kind);
    if (dialog.DoModal(handle()) != IDOK) {
        return;
    }
    ApplyFractalSettings(renderSettings, *fractalView->renderer);
    fractalView->KeepDeepSeed(renderSettings.seed);
    std::string problem;
    if (renderSettings.place) {
        problem = fractalView->ShowPlace(*renderSettings.place);
    }
    // RenderAgain runs in any case; only its message depends on the test. A problem already
    // reported by ShowPlace is kept, since it came first.
    if (std::string drawn = RenderAgain(); problem.empty()) {
        problem = std::move(drawn);
    }
    if (!problem.empty()) {
        MessageBox(handle(), "The view is not drawn as asked: " + problem + ".", "Fractal settings",
                   MB_ICONEXCLAMATION);
    }
}

void CMainWindow::StartRecording() {
    ZoomPath& path = animations.KeptZoomPath();
    path.recordFullPath = recordFullPath;  // fixed until the next start
    fractalView->zoomPath = &path;
    path.recording = true;
    // The old keys go and the present view becomes the first key, so a recording holds at least
    // one key from its start.
    path.Clear();
    path.AddKey(fractalView->Key());
    // Only a flight was made along the keys now gone; other animations stay computed.
    if (CAnimObject* animation = animations.currentAnimation.get();
        animation != nullptr && animation->kind == AnimationKind::Zoom) {
        animation->framesDone = 0;
    }
}

void CMainWindow::StopRecording() {
    if (!Recording()) {
        return;
    }
    ZoomPath& path = *animations.zoomPath;
    // The first key is the view at the start, so a count of 1 means that nothing was added and
    // there is no way to fly. From 2 keys on, the zoom animation is offered.
    if (path.keyCount() > 1) {
        zoomAnimationOffered = true;
    }
    path.recording = false;
}

// Works in stages: the dialog gives size and view, a separate renderer is made for them, the path
// is asked for, the picture is computed under a progress dialog, and then it is written. The
// view's own renderer lends its settings and is not drawn into.
void CMainWindow::SaveImage() {
    RenderImageDialog dialog(renderSettings, *fractalView->renderer);
    if (dialog.DoModal(handle()) != IDOK) {
        return;
    }
    PictureSize size = ChosenSize(renderSettings);
    const PictureSizeFit fit = FitOfPictureSize(size.width, size.height);
    if (fit == PictureSizeFit::TooSmall) {
        MessageBox(handle(), "The picture must be at least 10 pixels wide and 1 pixel high.",
                   "Render image", MB_ICONEXCLAMATION);
        return;
    }
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    std::unique_ptr<CFractal> file;
    const auto notifier = std::make_shared<WindowNotifier>(handle());
    try {
        if (fit == PictureSizeFit::TooLarge) {
            // Thrown by hand so that a size refused beforehand and a failed allocation end in the
            // same message below.
            throw std::bad_alloc();
        }
        // The view's colouring at the chosen size and view.
        RendererSettings settings = fractalView->renderer->Settings();
        settings.width = width;
        settings.height = height;
        settings.view = renderSettings.view;
        // Past doubles at this size, by the deep path, as the command line draws it.
        const FractalView& v = settings.view;
        const DeepPlace place = renderSettings.place
                                    ? *renderSettings.place
                                    : PlaceOfView(v, DeepPrecision(MpReal(64, v.zoom), height));
        // The question is put with the file's width and height, not the window's: a view that
        // doubles can draw in the window may need the deep path in a larger picture.
        if (PlaceNeedsDeepPath(place, settings.kind, v, width, height)) {
            DeepView deep = DeepViewAt(place, settings.kind, v, height);
            // The view's deep seed goes in before DeepProblem judges the deep view, so the check
            // sees what will be drawn.
            if (const std::optional<DeepSeed> seed = fractalView->DeepSeedNow()) {
                SetDeepSeed(deep, *seed);
            }
            if (const std::string problem = DeepProblem(deep); !problem.empty()) {
                MessageBox(handle(), "This view lies too deep for doubles, and " + problem + ".",
                           "Render image", MB_ICONEXCLAMATION);
                return;
            }
            file = MakeDeepRenderer(settings, deep, notifier);
        } else {
            file = MakeRenderer(settings, notifier);
        }
    } catch (const DeepReferenceShortage&) {
        // Handlers are tried in order; if this type is a kind of bad_alloc, swapping the two would
        // lose this message.
        MessageBox(handle(), "The reference orbit of this iteration limit is too large.",
                   "Render image", MB_ICONEXCLAMATION);
        return;
    } catch (const std::bad_alloc&) {
        MessageBox(handle(), "A picture of that size is too large.", "Render image",
                   MB_ICONEXCLAMATION);
        return;
    }
    // Asked only now, so that a size or depth that cannot be drawn is reported before the person
    // picks a name. Giving up here frees the renderer, which has not started.
    std::optional<std::string> path = PromptSaveBitmapPath(handle());
    if (!path) {
        return;
    }
    auto batch = std::make_unique<RenderBatch>(pool_);
    INT_PTR result;
    {
        // The status line follows the picture's progress too, and then its writing.
        progressCount = 0;
        // The dialog gets references to the renderer and the batch. The block ends it before
        // either can be moved to the pool below.
        SaveProgressDialog progress(*file, *notifier, *batch, stopWatch,
                                    [this] { OnProgressStep(); });
        result = progress.DoModal(handle());
    }
    progressCount = 0;
    if (result != IDOK) {
        ShowElapsed(false);
        // The worker may be deep in a slow step before it sees the cancel: the window goes on
        // at once, and the pool frees the renderer when the worker has let go of it.
        pool_.ReleaseWhenIdle(std::move(batch), std::move(file));
        return;
    }
    batch->WaitIdle();  // the completion notice came; the worker is only returning
    // A large picture takes seconds to reach a slow disk: "Done" only once it is there.
    const WriteProgress progress = [this](int percent) {
        SetStatusText(WritingText(percent));
        // The write runs on this thread and keeps it from the message loop, so the status line
        // must be painted at once to be seen.
        UpdateWindow(handle());
    };
    const bool written =
        WritePicture(*path, *file, progress, SceneText(SceneOfPicture(*file))).ok();
    ShowElapsed(true);
    if (!written) {
        MessageBox(nullptr, "Unable to load specified file", "Quilvane error", MB_ICONERROR);
    }
}

void CMainWindow::OpenParameters() {
    std::optional<std::string> path = PromptOpenParametersPath(handle());
    if (!path) {
        return;
    }
    const SceneRead read = ReadSceneOfFile(*path);
    // Without a scene the method ends before anything in the view has changed.
    if (!read.scene) {
        MessageBox(handle(), read.problem, "Open parameters", MB_ICONEXCLAMATION);
        return;
    }
    const Scene& scene = *read.scene;
    const FractalKind kind = scene.picture.kind;
    if (kind != fractalView->fractalKind) {
        // As a switch of "Fractal type": a renderer of its own, the kind's menu and stored
        // custom palette; the scene's settings go over it.
        fractalView->Adopt(DefaultSettings(kind));
        ShowMenuFor(kind);
        InstallStoredPalette();
    }
    // The view keeps its size and its history, as after "Fractal settings".
    ApplyScene(scene, *fractalView->renderer);
    // The colours are read back from the renderer, so this must follow ApplyScene. Stored earlier,
    // they would be those from before the file was applied.
    if (scene.customPalette()) {
        // As after "Custom Palette": the kind keeps these colours through a switch and back.
        palettes.ForKind(kind) = fractalView->renderer->customTable;
    }
    std::string problem;
    if (DeepPlace place;
        scene.deep && ReadDeepPlace(scene.deep->centerX, scene.deep->centerY, scene.deep->zoom,
                                    fractalView->height, place)) {
        // Both parts of the seed get as many bits as the centre's x: a centre of 256 bits gives a
        // seed of 256 bits each. The seed is kept only for a Julia set and only if both texts can
        // be read.
        if (DeepSeed seed{MpReal(place.centerX.Bits()), MpReal(place.centerX.Bits())};
            kind == FractalKind::Julia && seed.x.Read(scene.deep->seedX) &&
            seed.y.Read(scene.deep->seedY)) {
            fractalView->KeepDeepSeed(std::move(seed));
        }
        problem = fractalView->ShowPlace(place);
    }
    // As in OpenFractalSettings, the view is drawn in any case and the earlier problem is the one
    // shown.
    if (std::string drawn = RenderAgain(); problem.empty()) {
        problem = std::move(drawn);
    }
    if (!problem.empty()) {
        MessageBox(handle(), "The view is drawn on doubles: " + problem + ".", "Open parameters",
                   MB_ICONEXCLAMATION);
    }
    // Shown last and apart from the problem above: warnings do not stop the file from being
    // applied, and each gets a line of its own.
    if (!read.warnings.empty()) {
        std::string text =
            "The file was opened; what it holds beyond the parameters was left alone:";
        for (const std::string& warning : read.warnings) {
            text += "\n" + warning;
        }
        MessageBox(handle(), text, "Open parameters", MB_ICONINFORMATION);
    }
}

Scene CMainWindow::SceneOfPicture(const CFractal& picture) const {
    Scene scene = SceneOf(picture);
    // The seed is written as decimal text from the view's deep numbers, which OpenParameters reads
    // back. It comes from the view and not from the picture, so picture must show the view's own
    // set. A scene without a deep part is left as it is.
    if (const std::optional<DeepSeed> seed = fractalView->DeepSeedNow(); seed && scene.deep) {
        scene.deep->seedX = DecimalText(seed->x);
        scene.deep->seedY = DecimalText(seed->y);
    }
    return scene;
}

void CMainWindow::SaveParameters() {
    std::optional<std::string> path = PromptSaveParametersPath(handle());
    if (!path) {
        return;
    }
    if (const WriteStatus status = WriteSceneFile(*path, SceneOfPicture(*fractalView->renderer));
        !status.ok()) {
        MessageBox(handle(), status.message, "Save parameters", MB_ICONERROR);
    }
}

void CMainWindow::OpenExponentAnimation() {
    ExponentAnimationDialog dialog(animations, animationChoice, pool_, *fractalView);
    // What the dialog leaves in animations and animationChoice outlives it, as both belong to the
    // window; the next animation dialog starts from them.
    dialog.DoModal(handle());
}

void CMainWindow::OpenJuliaAnimation() {
    // Until the default picture is complete the editor shows no picture under the path.
    const CFractal* picture = defaultMandelbrot->done ? defaultMandelbrot.get() : nullptr;
    // The picture under the path is the default Mandelbrot set, whatever the view shows at the
    // moment.
    JuliaAnimationDialog dialog(animations, animationChoice, pool_, picture);
    dialog.DoModal(handle());
}

// The menu item stays gray until a recording has ended with two keys or more, and OnCommand
// refuses it until then.
void CMainWindow::OpenMoveAnimation() {
    MoveAnimationDialog dialog(animations, animationChoice, pool_, *fractalView);
    dialog.DoModal(handle());
}
