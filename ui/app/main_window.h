// The explorer's main window: the fractal view over a status line, the two menu bars, every
// menu command, and the application-wide state they work on.
#pragma once

#include <QMenuBar>  // Menu::Bar needs the complete type
#include <memory>
#include <span>

#include "core/anim/animation_store.h"
#include "core/color/stored_palettes.h"
#include "core/common/stop_watch.h"
#include "core/engine/fractal.h"
#include "core/engine/render_pool.h"
#include "core/params/scene.h"
#include "ui/anim/animation_dialog.h"
#include "ui/controls/control_fractal.h"
#include "ui/dialogs/render_settings.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/menu.h"

class CMainWindow : public winsys::FrameWindow {
  public:
    // The start-up on the application's pool: menus, the window with its status line, the
    // default pictures (the first one starts computing at once), the view and the stored
    // palettes. Check ok() before showing it.
    explicit CMainWindow(RenderThreadPool& pool);
    ~CMainWindow() override;

    bool ok() const { return ok_; }
    // The menu bar shown now, the Mandelbrot or the Julia one.
    winsys::Menu& CurrentMenu() const;

    std::unique_ptr<winsys::Menu> mandelbrotMenu;
    std::unique_ptr<winsys::Menu> juliaMenu;
    StopWatch stopWatch;
    std::unique_ptr<CControlFractal> fractalView;
    std::unique_ptr<CFractal> defaultMandelbrot;
    std::unique_ptr<CFractal> smallDefaultMandelbrot;
    bool firstPicturePending = false;
    float progressCount = 0;
    StoredPalettes palettes;
    RenderSettings renderSettings;
    // How the next recording treats a step back (the check mark of "Record full path").
    bool recordFullPath = false;
    // The animation in memory and the dialogs' choices; destroying it waits for its frames.
    AnimationStore animations;
    AnimationChoice animationChoice;
    // A recording of two or more keys has ended: "Compute Animation" stays enabled from then on.
    bool zoomAnimationOffered = false;

    // The menus' command numbers, as CMainWindow::kExit and so on.
    using enum resources::CommandId;

    // What "Julia" does after its dialog ended with OK and the view shows the new Julia set.
    void SwitchedToJulia();

    // One menu command: what it does, and how its check mark and gray state follow the
    // program. Radio items share run and checked and differ in arg.
    struct CommandRow {
        unsigned id;
        // Does nothing while the view's renderer computes: it would change or replace it.
        bool waitsForView;
        void (*run)(CMainWindow& window, int arg);
        int arg = 0;
        // Null: the item has no check mark.
        bool (*checked)(const CMainWindow& window, int arg) = nullptr;
        // Null: the item keeps the gray state of its menu resource.
        bool (*enabled)(const CMainWindow& window) = nullptr;
    };
    static std::span<const CommandRow> Commands();
    // Sets every check mark and gray state of menu from the program's state now.
    void RefreshMenu(winsys::Menu& menu) const;
    // Between "Start recording" and "Stop recording".
    bool Recording() const;

  protected:
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    void OnCommand(unsigned command);
    void OnProgressStep();
    // A completion notice of one part, of the start-up picture or of the view. A picture is
    // shown when its batch has every part of its current run done, so a notice of an earlier
    // run handled after a new run started cannot show a half-drawn picture.
    void OnComputeDone();
    // The time of the computation that just ended: "Done in" for a complete picture,
    // "Stopped after" for one stopped part way.
    void ShowElapsed(bool complete);
    // The reason the deep path cannot draw the view, or empty.
    std::string RenderAgain() { return fractalView->RenderAgain(); }

    void ChooseBlur(int mode);
    void ChoosePalette(int index);
    void ChooseColoring(int smooth);
    // Renders the view in coloring, unless it is the view's colouring already.
    void Recolor(const Coloring& coloring);
    void SwitchToMandelbrot();
    void InstallStoredPalette();
    void ShowMenuFor(FractalKind kind);
    void OpenJuliaSet();
    void OpenCustomPalette();
    void OpenFractalSettings();
    void SaveImage();
    void OpenParameters();
    void SaveParameters();
    // The scene of a picture of the view, with the digits of a deep Julia set's seed.
    Scene SceneOfPicture(const CFractal& picture) const;
    void OpenExponentAnimation();
    void OpenJuliaAnimation();
    void OpenMoveAnimation();
    void StartRecording();
    void StopRecording();

    RenderThreadPool& pool_;
    bool ok_ = false;
    // The runs of the two start-up pictures; after the pictures, so they go first.
    RenderBatch defaultBatch_;
    RenderBatch smallDefaultBatch_;
};
