/*
 * Turns parsed settings into a renderer, runs it on a thread pool and describes the same picture
 * as a scene. MakeRendererFor picks the deep or the ordinary renderer and sets its view and
 * colouring; RenderPicture then computes it, blocking until the workers are idle. SceneOfSettings
 * goes through MakeRendererFor too, so the scene gets its view and palette by the same rules as
 * the picture.
 */
#include "cli/render_job.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

#include "core/deep/deep_render.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"

namespace cli {

namespace {

// The palette chosen by number, or by colours, and its bands. New bands for a built-in palette
// make a custom copy of it, so the built-in stays.
void ChoosePalette(const RenderSettings& s, Coloring& coloring) {
    const bool julia = s.fractal == FractalKind::Julia;
    if (!s.paletteColors.empty()) {
        // Bands left out default to 0 and 0 for a Julia picture, and to 20 and 40 for the others.
        coloring.customTable =
            MakeColorTable(s.paletteColors, s.intervalSize.value_or(julia ? 0 : 20),
                           s.increment.value_or(julia ? 0 : 40));
        coloring.paletteIndex = -1;
    } else if (s.intervalSize || s.increment) {
        const std::vector<ColorTable> builtins = BuiltinTables(s.fractal);
        // The palette number counts from 1, and one past the end takes the last table: with 8
        // tables, 12 gives index 7.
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

// Counts the renderer's progress steps, from whichever worker they come, and turns them into
// percentages.
class ProgressCounter final : public RenderObserver {
  public:
    ProgressCounter(int width, std::function<void(int)> report) : report_(std::move(report)) {
        // One step per started tenth of the width: 1920 columns give every = 192 and 1919 / 192 +
        // 1 = 10 steps; 25 columns give every = 2 and 13 steps. The max keeps widths below 10 from
        // dividing by zero.
        const int every = std::max(width / 10, 1);
        steps_ = (width - 1) / every + 1;
    }

    void ProgressStep(const CFractal&) override {
        if (report_) {
            // Held during the report as well, so calls never overlap and percentages never run
            // backwards.
            std::lock_guard guard(lock_);
            ++seen_;
            report_(std::min(100, seen_ * 100 / steps_));
        }
    }
    void PartEnded(const CFractal&, bool) override {}

  private:
    std::function<void(int)> report_;
    std::mutex lock_;
    int steps_ = 1;
    int seen_ = 0;
};

}  // namespace

std::shared_ptr<const DeepReference> DeepReferenceFor(const RenderSettings& s) {
    try {
        return DeepReference::Make(RequestedDeepView(s));
    } catch (const std::bad_alloc&) {
        // A type of its own lets a caller tell this shortage from that of the picture's memory.
        throw DeepReferenceShortage();
    }
}

std::string DeepReferenceShortageText(const RenderSettings& s) {
    return "not enough memory for the deep path's reference orbit of up to " +
           std::to_string(s.iterations) + " iterations (fewer --iterations need less)";
}

std::unique_ptr<CFractal> MakeRendererFor(const RenderSettings& s, bool keepValues,
                                          std::shared_ptr<const DeepReference> reference) {
    RendererSettings settings = DefaultSettings(s.fractal, s.width, s.height);
    settings.view = RequestedView(s);
    ChoosePalette(s, settings.coloring);
    settings.coloring.smoothColoring = s.smoothColoring ? 1 : 0;
    settings.coloring.blurMode = s.blurMode;
    std::unique_ptr<CFractal> renderer =
        s.deep ? MakeDeepRenderer(settings, RequestedDeepView(s), nullptr, std::move(reference))
               : MakeRenderer(settings, nullptr);
    if (keepValues) {
        renderer->KeepIterationValues();
    }
    return renderer;
}

void RenderPicture(CFractal& renderer, unsigned threads,
                   const std::function<void(int percent)>& progress) {
    auto counter = std::make_shared<ProgressCounter>(renderer.width, progress);
    RenderThreadPool pool(threads);
    RenderBatch batch(pool);

    renderer.batch = &batch;
    renderer.observer = counter;
    renderer.StartRender();
    // The batch and pool are locals, so the work must end before they go; the renderer's pointers
    // are cleared for the same reason.
    batch.WaitIdle();
    renderer.observer = nullptr;
    renderer.batch = nullptr;
}

Scene SceneOfSettings(const RenderSettings& s) {
    // From a renderer too small to cost anything, of the view in doubles (a deep one would
    // compute its reference orbit).
    RenderSettings small = s;
    small.width = 10;
    small.height = 1;
    // Taken from the full settings, this view already includes the centre and zoom, so the
    // overrides are cleared below.
    small.baseView = RequestedView(s);
    small.centerX.reset();
    small.centerY.reset();
    small.zoom.reset();
    small.deep.reset();
    Scene scene = SceneOf(*MakeRendererFor(small));
    scene.picture.width = s.width;
    scene.picture.height = s.height;
    if (s.deep) {
        const RenderSettings::DeepPlacing& d = *s.deep;
        scene.deep = SceneDeepPlacing{d.centerX, d.centerY, d.zoom, d.seedX, d.seedY};
    }
    return scene;
}

}  // namespace cli
