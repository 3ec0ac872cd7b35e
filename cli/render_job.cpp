#include "cli/render_job.h"

#include <algorithm>
#include <new>

#include "core/engine/render_pool.h"

namespace cli {

namespace {

// The palette chosen by number, or by colours, and its bands. New bands for a built-in palette
// make a custom copy of it, so the built-in stays.
void ChoosePalette(const RenderSettings& s, Coloring& coloring) {
    const bool julia = s.fractal == FractalKind::Julia;
    if (!s.paletteColors.empty()) {
        coloring.customTable =
            MakeColorTable(s.paletteColors, s.intervalSize.value_or(julia ? 0 : 20),
                           s.increment.value_or(julia ? 0 : 40));
        coloring.paletteIndex = -1;
    } else if (s.intervalSize || s.increment) {
        const std::vector<ColorTable> builtins = BuiltinTables(s.fractal);
        const ColorTable& base =
            builtins[std::min<std::size_t>(s.palette - 1, builtins.size() - 1)];
        coloring.customTable = base;
        coloring.customTable.intervalSize = s.intervalSize.value_or(base.intervalSize);
        coloring.customTable.increment = s.increment.value_or(base.increment);
        coloring.paletteIndex = -1;
    } else {
        coloring.paletteIndex = s.palette - 1;
    }
}

// Counts the renderer's notices on the calling thread and turns them into percentages.
class ProgressCounter : public winsys::MessageTarget {
  public:
    ProgressCounter(int width, std::function<void(int)> report)
        : report_(std::move(report)), handle_(winsys::RegisterWindow(this)) {
        const int every = std::max(width / 10, 1);
        steps_ = (width - 1) / every + 1;
    }
    ~ProgressCounter() { winsys::UnregisterWindow(handle_); }
    ProgressCounter(const ProgressCounter&) = delete;
    ProgressCounter& operator=(const ProgressCounter&) = delete;

    winsys::HWND handle() const { return handle_; }

    winsys::LRESULT HandleMessage(winsys::HWND, winsys::UINT message, winsys::WPARAM,
                                  winsys::LPARAM) override {
        if (message == winsys::WM_PROGRESS_STEP && report_) {
            ++seen_;
            report_(std::min(100, seen_ * 100 / steps_));
        }
        return 0;
    }

  private:
    std::function<void(int)> report_;
    winsys::HWND handle_;
    int steps_ = 1;
    int seen_ = 0;
};

}  // namespace

FractalView RequestedView(const RenderSettings& s) {
    FractalView v = s.baseView.value_or(DefaultView(s.fractal));
    if (s.centerX || s.zoom) {
        v = PlacedView(s.centerX.value_or((v.xMin + v.xMax) / 2),
                       s.centerY.value_or((v.yMin + v.yMax) / 2), s.zoom.value_or(v.zoom),
                       s.iterations, s.exponent);
    }
    v.iterations = s.iterations;
    v.exponent = s.exponent;
    v.seedX = s.seedX;
    v.seedY = s.seedY;
    return v;
}

std::unique_ptr<CFractal> MakeRendererFor(const RenderSettings& s) {
    RendererSettings settings = DefaultSettings(s.fractal, s.width, s.height);
    settings.view = RequestedView(s);
    ChoosePalette(s, settings.coloring);
    settings.coloring.smoothColoring = s.smoothColoring ? 1 : 0;
    settings.coloring.blurMode = s.blurMode;
    return MakeRenderer(settings, nullptr);
}

void RenderPicture(CFractal& renderer, unsigned threads,
                   const std::function<void(int percent)>& progress) {
    ProgressCounter counter(renderer.width, progress);
    RenderThreadPool pool(threads);
    RenderBatch batch(pool);

    renderer.batch = &batch;
    renderer.notifyWindow = counter.handle();
    renderer.StartRender();
    batch.WaitIdle();
    winsys::PumpMessages();  // the posted completion notices
    renderer.notifyWindow = nullptr;
    renderer.batch = nullptr;
}

}  // namespace cli
