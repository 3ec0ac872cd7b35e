// The fractal view that fills the main window: a 640 x 512 picture of the current fractal,
// drawn by the view's own renderer straight into its back buffer. The left button drags a
// rectangle to zoom into, the right button steps back, Backspace resets the view and keypad
// + and - change the iteration count. While a zoom path records, the views reached with the
// mouse go into it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/common/stop_watch.h"
#include "core/engine/fractal.h"
#include "core/engine/render_pool.h"
#include "core/numbers/place.h"
#include "ui/controls/selection_control.h"
#include "ui/winsys/window_notifier.h"

struct PathKey;
class ZoomPath;

class CControlFractal : public CSelectionControl {
  public:
    // notifyWindow receives the renderers' notices (the main window); the view's runs go to
    // the workers of pool.
    CControlFractal(winsys::HWND parentWindow, winsys::HWND notifyWindow, StopWatch& stopWatch,
                    RenderThreadPool& pool);
    ~CControlFractal() override;

    void CreateControlWindow() override;

    // Backspace (8) resets, keypad + (107) and - (109) change the iteration count; only while
    // no computation runs. Escape (27) stops a computation of the view.
    void HandleKey(winsys::WPARAM key);
    void IncreaseIterations();
    void DecreaseIterations();
    // Replace the renderer by a new one of that kind and compute it at once, in this thread;
    // a Julia set with the seed's digits past doubles too, for its deep views.
    void ShowJulia(double seedX, double seedY, std::optional<DeepSeed> deep = std::nullopt);
    void ShowMandelbrot();
    // Replaces the renderer by one made from settings (0 x 0: the view's size), not computed:
    // the caller sets it up further and renders it.
    void Adopt(const RendererSettings& settings);
    // Copies a finished picture of the view's size into the back buffer.
    void ShowPicture(const CFractal& source);
    // Makes the renderer one of place, whose rounded doubles its view holds already: a deep
    // one when the place needs it. Why the deep path cannot draw it, or empty.
    std::string ShowPlace(const DeepPlace& place) { return FitPath(place); }
    // Starts the stopwatch and has the workers compute the renderer's picture, on the path its
    // view needs (FitPath). The reason the deep path cannot draw the view, or empty.
    std::string RenderAgain();

    bool Computing() const { return !renderer->done; }
    // The view as a zoom flight's key: with its place when it lies past doubles.
    PathKey Key() const;
    // The view's runs on the pool; its counts tell when the picture of a run is complete.
    RenderBatch& Batch() { return batch_; }

    // The Julia seed shown, with every digit it was picked with, while the renderer's seed is
    // its rounding; else none.
    std::optional<DeepSeed> DeepSeedNow() const;
    void KeepDeepSeed(std::optional<DeepSeed> seed) { deepSeed_ = std::move(seed); }

    // Set by the first recording and kept; not owned.
    ZoomPath* zoomPath = nullptr;
    std::unique_ptr<CFractal> renderer;
    FractalKind fractalKind = FractalKind::Mandelbrot;
    std::uint8_t* pixels = nullptr;
    int runsStarted = 0;  // how many renders the view has started
    // Escape stopped the latest run before its picture was complete.
    bool runStopped = false;

  private:
    void OnLeftButtonDown(int x, int y) override;
    void OnLeftButtonUp(int x, int y) override;
    void OnRightButtonDown(int x, int y) override;
    void ChangeIterations(bool increase);
    bool Recording() const;
    // A new renderer of kind with the seed, computed at once.
    void Replace(FractalKind kind, double seedX, double seedY);
    // Makes the renderer one of the path its view needs, as the command line chooses: a deep
    // one where doubles no longer separate the pixels, one of doubles where they do. The
    // picture, the history and the colouring go over. The reason the deep path cannot draw
    // the view (the renderer then stays), or empty. With a wanted place, a renderer of that
    // place (its doubles the view's now).
    std::string FitPath(const std::optional<DeepPlace>& wanted = std::nullopt);
    // Whether the deep path is needed for the zoom into the dragged rectangle and cannot draw
    // it: then says why in a message box.
    bool ZoomRefused(const ZoomRectangle& rectangle) const;

    winsys::HWND notifyWindow_;
    std::optional<DeepSeed> deepSeed_;
    int deepLimit_ = 0;  // the longest reference orbit the deep renderer has had made here
    // The renderers' notices as window messages to the notify window.
    std::shared_ptr<WindowNotifier> notifier_;
    StopWatch& stopWatch_;
    // After the renderer: stopped and waited for before the renderer goes.
    RenderBatch batch_;
};
