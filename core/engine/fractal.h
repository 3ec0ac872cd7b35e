// The renderer base: one fractal picture with its size, pixels, view, iteration limit,
// exponent, palettes, colouring, blur, view history and the flags a running computation is
// watched and stopped through.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/common/pixel_buffer.h"
#include "core/engine/coloring.h"
#include "core/engine/column_run.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/fractal_view.h"
#include "core/engine/palette.h"
#include "core/engine/render_observer.h"
#include "core/engine/view_history.h"

class IterationValues;
struct ValuesKey;

// The iteration count after "more" (times 1.5) or "fewer" (divided by 1.5): truncated, and
// kept only when above 1 (and within 32 bits).
int ScaledIterations(int iterations, bool increase);

class RenderBatch;

// The part of a picture a drag zooms into: the dragged rectangle widened to 5 : 4 about its
// middle, in pixels.
struct ZoomRectangle {
    int left = 0, top = 0;
    int width = 0, height = 0;
};
// The rectangle of a drag between two corners; none when it is too small to take (under 3
// pixels wide and under 4 high).
std::optional<ZoomRectangle> ZoomRectangleOf(int x1, int y1, int x2, int y2);
// The view of doubles that rectangle of a width x height picture of view zooms into (the
// limit, exponent and seed stay).
FractalView ZoomedView(const FractalView& view, const ZoomRectangle& rectangle, int width,
                       int height);

class CFractal {
  public:
    // A view kept in the history; a step back restores its bounds and zoom only.
    using ViewRecord = FractalView;
    static constexpr int historyCapacity = ViewHistory::historyCapacity;
    // Whether this view's columns are costly: more than some 2000 plain steps a pixel (they
    // are handed out in smaller chunks towards the end of a run, ColumnRun).
    bool CostlyColumns() const;

    // 640 x 512 with its own zeroed picture; not computing (done).
    explicit CFractal(std::shared_ptr<RenderObserver> observer);
    // The given size, with a zeroed picture of its own; done is false until a run ends.
    CFractal(int width, int height, std::shared_ptr<RenderObserver> observer);
    virtual ~CFractal();
    CFractal(const CFractal&) = delete;
    CFractal& operator=(const CFractal&) = delete;

    virtual void FillBuiltinPalettes() = 0;
    // Computes columns firstColumn, firstColumn + columnStep, ... in the calling thread.
    virtual void Render(int firstColumn, int columnStep) { RenderShare({firstColumn, columnStep}); }
    // What one Render call computes: a share of its own, or a part of a run on the pool.
    virtual void RenderShare(const ColumnShare& share) = 0;
    // Has the whole picture computed by the worker threads of batch (replacing this renderer's
    // jobs still queued there) and returns at once; with no batch, computes it here.
    virtual void StartRender();
    // Back to the kind's default view (DefaultView); palettes, colouring and blur stay.
    virtual void ResetView() {}

    // Picture storage.
    void SetSize(int width, int height);
    // Copies the picture into buffer, then draws there.
    void AttachPixels(std::uint8_t* buffer);
    // Draws into buffer (a picture of the renderer's size, owned by the caller) as it is. Either
    // way the renderer lets go of its own picture: a buffer has one owner, and a run one buffer.
    void DrawInto(std::uint8_t* buffer);

    // Colour mapping through currentTable.
    double BandStart(int n) const;
    void SetPixelColor(int x, int y, double value);

    // Palettes.
    void SetCustomPalette(const std::uint8_t* colors, int byteCount);
    void SelectPalette(int index);

    // The colouring as a value, and the one place it is changed: blur and colouring method,
    // the custom palette, then the selection.
    Coloring CurrentColoring() const;
    void ApplyColoring(const Coloring& coloring);
    // The kind, size, view and colouring.
    RendererSettings Settings() const;

    // Blur of the finished picture.
    void SetBlur(int mode);
    void Blur();

    // Keeps each pixel's iteration value beside the picture (the explorer's view), so that a
    // run whose view, size and colouring method are those of the last complete run colours
    // from the values instead of iterating. Pictures rendered once do without. The room for
    // values of the renderer's size is made here: std::bad_alloc when it cannot be had.
    void KeepIterationValues();
    // Whether a run started now would colour from kept values.
    bool ColorsFromValues() const;
    // The kept values while they are those of the picture (the view, size and colouring method
    // of the last complete run); else null.
    const IterationValues* CompleteValues() const;

    // View placing and history.
    void SetView(double centerX, double centerY, int iterations, double zoom, double exponent);
    // The view as a value (with the seed for a Julia renderer), and back.
    virtual FractalView View() const;
    virtual void ApplyView(const FractalView& view);
    // The seed a Julia set is drawn for; a Mandelbrot renderer has none and ignores it.
    void SetSeed(double seedX, double seedY);
    bool ZoomToRectangle(int x1, int y1, int x2, int y2);
    // True when the caller must render: it zoomed out, or the picture it brought back from the
    // history was drawn with another limit, exponent, seed or colouring than the renderer's now.
    bool StepBack();
    // The place of a view past doubles that the renderer draws in MPFR, while its bounds are
    // still the ones the place was rounded to; none for a view its doubles place.
    virtual std::optional<DeepPlace> Place() const { return std::nullopt; }
    // Whether the renderer draws by the deep path.
    virtual bool DrawsDeep() const { return false; }
    // The kind of picture drawn: a renderer that is no Julia set's draws the Mandelbrot kind.
    virtual FractalKind Kind() const { return FractalKind::Mandelbrot; }

    std::uint8_t* pixels = nullptr;
    PixelBuffer ownPixels;
    ViewHistory history;
    int width = 640;
    int height = 512;
    int blurMode = 0;
    std::atomic<bool> done{true};
    std::atomic<bool> cancel{false};
    int smoothColoring = 0;
    // Hears the progress steps and the end of each Render call; null: nobody does. Shared, so
    // that it lasts as long as a run that may still report to it.
    std::shared_ptr<RenderObserver> observer;
    // Where StartRender runs, set by the renderer's owner; null renders in the calling thread.
    RenderBatch* batch = nullptr;
    std::vector<ColorTable> builtinTables;
    int paletteIndex = 0;
    ColorTable currentTable;
    ColorTable customTable;
    double zoom = 1;
    double xMin = 0, xMax = 0;
    double yMin = 0, yMax = 0;
    double exponent = 2;
    int iterations = 0;

  protected:
    // RenderShare for both kinds: a Mandelbrot share (c is the pixel's point, cancel seen
    // before every step, the completion notice posted) or a Julia share of the seed (notice
    // sent).
    void ComputeShare(const ColumnShare& share, bool mandelbrot, double seedX, double seedY);

    // The share of a run common to both kinds: every column of the share computed by
    // computeColumn(x), the progress steps, the blur by the last part, the part's end to the
    // observer and the end of the run.
    template <typename ColumnFn>
    void RunColumns(const ColumnShare& share, ColumnFn&& computeColumn);
    // A renderer whose RenderShare computes its columns through RunColumns may take help.
    void AcceptHelp() { run_.AcceptHelp(); }
    // At the start of a part: the kept values (null when none are kept), and whether they hold
    // this run's already (the part colours from them) or are the part's to fill.
    IterationValues* BeginValuesPart(bool& complete);

    // Without a source: the kind's default view and palettes, palette 0. With one of the same
    // kind: its view (with the seed), then its colouring and palettes, so that the copy
    // colours exactly like its source. Called by the kinds' constructors.
    void Init(const CFractal* source);

    // How the view moves: into a rectangle of the picture, out to half as wide again (a step
    // back with nothing in the history), back to a kept entry. The rules of doubles here; a
    // deep renderer moves its place in MPFR.
    virtual void ZoomInto(const ZoomRectangle& rectangle);
    virtual void WidenView();
    virtual void ReturnTo(const ViewHistory::Entry& entry) { PlaceBounds(entry.view); }
    void PlaceBounds(const FractalView& view);

  private:
    // The view now with what its picture is drawn with.
    ViewHistory::Entry HistoryEntry() const;
    ValuesKey KeyOfValues() const;
    // The run ends complete: the values it computed (if kept) serve the runs after it.
    void ValuesComplete();

    // Each part of a run on the pool is a RenderShare with its context.
    ColumnRun run_{done, cancel, width, [this](const ColumnShare& share) { RenderShare(share); }};
    std::unique_ptr<IterationValues> values_;  // null unless kept

  public:
    // The renderer's runs as the pool computes them: what RenderBatch::AddJob takes.
    PoolJob& job = run_;
};

template <typename ColumnFn>
void CFractal::RunColumns(const ColumnShare& share, ColumnFn&& computeColumn) {
    // A renderer is computed by one run at a time: no synchronous render while the pool
    // still has parts of it.
    assert(share.part != nullptr || run_.PartsOutstanding() == 0);
    const int progressEvery = width / 10;
    auto column = [&](int x) {
        if (!cancel.load(std::memory_order_relaxed)) {
            computeColumn(x);
        }
        if (progressEvery <= 0 || x % progressEvery == 0) {
            if (observer != nullptr) {
                observer->ProgressStep(*this);
            }
        }
    };
    const bool costly = CostlyColumns();
    if (share.Helping()) {
        // A worker with nothing of its own computes chunks of the run; its parts end it.
        run_.Compute(share, costly, column);
        return;
    }
    done = false;
    run_.Compute(share, costly, column);
    if (run_.FinishComputing() && !cancel.load()) {
        ValuesComplete();
        Blur();
    }
    if (share.part != nullptr) {
        share.part->ending = true;
    }
    if (observer != nullptr) {
        observer->PartEnded(*this, cancel.load());
    }
    run_.FinishReporting();
}
