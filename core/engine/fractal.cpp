/*
 * Keeps a renderer's view, palette and pixel memory, and the operations that change them between
 * renders. Most setters only store state; StartRender, which SetBlur also calls, has the picture
 * computed. Drawing goes through `pixels`, which points either at the renderer's own buffer or at
 * a caller's, so it must be set again whenever that memory is replaced. Zooming saves view and
 * picture in the history before changing the bounds, and StepBack returns to them. Kept iteration
 * values are matched to the current state by a key.
 */
#include "core/engine/fractal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/engine/color_mapping.h"
#include "core/engine/iteration_values.h"
#include "core/engine/kernel.h"
#include "core/engine/render_pool.h"

// The result is cut to a whole number, so steps do not undo each other: 100 falls to 66, which
// rises to 99. The range is tested before the cast, which is undefined for a double too large for
// int. A result below 2 leaves the limit as it was, so 2 stays 2.
int ScaledIterations(int iterations, bool increase) {
    double scaled = increase ? iterations * 1.5 : iterations / 1.5;
    if (scaled < 2147483648.0 && static_cast<int>(scaled) > 1) {
        return static_cast<int>(scaled);
    }
    return iterations;
}

CFractal::CFractal(std::shared_ptr<RenderObserver> observer_)
    : ownPixels(640, 512), observer(std::move(observer_)) {
    pixels = ownPixels.data();
}

CFractal::CFractal(int width_, int height_, std::shared_ptr<RenderObserver> observer_)
    : observer(std::move(observer_)) {
    done = false;
    SetSize(width_, height_);
}

CFractal::~CFractal() = default;

void CFractal::StartRender() {
    if (batch == nullptr) {
        Render(0, 1);
        return;
    }
    // Clearing comes first, or it would take the job just added with it.
    batch->ClearJobs(&job);
    batch->AddJob(&job, -1);
    batch->StartJobs();
}

// The new buffer starts without the old picture, and a renderer that drew into a caller's buffer
// goes back to its own.
void CFractal::SetSize(int width_, int height_) {
    assert(width_ > 0 && height_ > 0 && "a picture has at least one pixel");
    PixelBuffer fresh(width_, height_);  // may throw; the renderer is unchanged then
    width = width_;
    height = height_;
    ownPixels = std::move(fresh);
    pixels = ownPixels.data();
}

// The copy must come before DrawInto, which frees the renderer's own pixels. The buffer needs room
// for ByteCount(width, height), must not overlap the current pixels and stays the caller's to
// free, after the last use here.
void CFractal::AttachPixels(std::uint8_t* buffer) {
    if (pixels != nullptr) {
        std::memcpy(buffer, pixels, PixelBuffer::ByteCount(width, height));
    }
    DrawInto(buffer);
}

void CFractal::DrawInto(std::uint8_t* buffer) {
    pixels = buffer;
    ownPixels = PixelBuffer();
}

double CFractal::BandStart(int n) const {
    return ColorMapper(currentTable, iterations).BandStart(n);
}

void CFractal::SetPixelColor(int x, int y, double value) {
    std::uint8_t* pixel = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
    ColorMapper(currentTable, iterations).Map(value, pixel);
}

// Changes only the stored custom table; the colours in use follow when SelectPalette is next
// called with a negative index.
void CFractal::SetCustomPalette(const std::uint8_t* colors, int byteCount) {
    customTable.colors = MakeColorBytes(colors, byteCount);
}

void CFractal::SelectPalette(int index) {
    paletteIndex = index;
    if (index < 0) {
        currentTable = customTable;
    } else if (!builtinTables.empty()) {
        std::size_t last = builtinTables.size() - 1;
        // An index past the end takes the last table, while paletteIndex keeps the number asked
        // for: with 5 tables, index 9 uses table 4 and is still reported as 9.
        currentTable = builtinTables[std::min(static_cast<std::size_t>(index), last)];
    }
}

Coloring CFractal::CurrentColoring() const {
    return {paletteIndex, customTable, smoothColoring, blurMode};
}

void CFractal::ApplyColoring(const Coloring& c) {
    blurMode = c.blurMode;
    smoothColoring = c.smoothColoring;
    if (c.customTable.byteCount() > 0) {
        customTable = c.customTable;  // shared colour bytes are never changed
    } else if (!builtinTables.empty()) {
        customTable = builtinTables[0];
    }
    // Last, because a negative index copies the customTable set just above.
    SelectPalette(c.paletteIndex);
}

RendererSettings CFractal::Settings() const {
    return {Kind(), width, height, View(), CurrentColoring()};
}

// A full render is needed because Blur overwrites the picture in place, so no unblurred pixels
// remain to start from.
void CFractal::SetBlur(int mode) {
    blurMode = mode;
    StartRender();
}

void CFractal::Blur() {
    if (blurMode == 0 || width < 3 || height < 3) {
        return;
    }
    // Weights by row y - 1, y, y + 1 and within a row by column x - 1, x, x + 1.
    static constexpr int kLight[9] = {0, 1, 0, 1, 8, 1, 0, 1, 0};
    static constexpr int kStrong[9] = {1, 2, 1, 2, 8, 2, 1, 2, 1};
    // Each divisor is the sum of its weights (8 + 4 = 12, 8 + 4 * 2 + 4 = 20), which keeps the
    // brightness of even areas up to rounding. Any mode other than 0 and 2 gets the light blur.
    const int* weights = blurMode == 2 ? kStrong : kLight;
    const double divisor = blurMode == 2 ? 20 : 12;
    // Every weight * byte / divisor quotient, looked up instead of divided per sample; the
    // values are the same doubles.
    std::vector<double> quotients(9 * 256);
    for (int k = 0; k < 9; ++k) {
        for (int b = 0; b < 256; ++b) {
            quotients[k * 256 + b] = static_cast<double>(weights[k] * b) / divisor;
        }
    }
    // Row y is blurred from the unblurred rows y - 1, y and y + 1; the two above are kept in
    // copies while row y + 1 is still unchanged in the picture. A few rows of scratch instead
    // of a whole copy, so a large picture does not need twice its memory.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> scratch(2 * stride);
    std::uint8_t* above = scratch.data();
    std::uint8_t* middle = scratch.data() + stride;
    std::memcpy(above, pixels, stride);
    std::memcpy(middle, pixels + stride, stride);
    for (int y = 1; y < height - 1; ++y) {
        std::uint8_t* out = pixels + y * stride;
        const std::uint8_t* rows[3] = {above, middle, out + stride};
        // Starts and stops one pixel inside the row, as i - 3 and i + 3 are the same colour
        // channel of the neighbours; the picture's outermost pixels stay unblurred. In light mode
        // a byte of 100 among four of 40 gives (800 + 160) / 12 = 80.
        for (std::size_t i = 3; i < stride - 3; ++i) {
            double sum = 0;
            for (int r = 0; r < 3; ++r) {
                const double* q = &quotients[r * 3 * 256];
                sum += q[rows[r][i - 3]];
                sum += q[256 + rows[r][i]];
                sum += q[512 + rows[r][i + 3]];
            }
            out[i] = static_cast<std::uint8_t>(static_cast<int>(sum));
        }
        // Now `above` holds the unblurred row y, and the freed buffer takes row y + 1 before the
        // next turn overwrites it. At y = height - 2 that is the last row, still inside the
        // picture.
        std::swap(above, middle);
        std::memcpy(middle, out + stride, stride);
    }
}

void CFractal::SetView(double centerX, double centerY, int iterations_, double zoom_,
                       double exponent_) {
    const FractalView placed = PlacedView(centerX, centerY, zoom_, iterations_, exponent_);
    PlaceBounds(placed);
    // Limit and exponent come from the placed view, not from the arguments, so whatever PlacedView
    // settles on is what counts.
    iterations = placed.iterations;
    exponent = placed.exponent;
}

FractalView CFractal::View() const {
    FractalView v;
    v.xMin = xMin;
    v.xMax = xMax;
    v.yMin = yMin;
    v.yMax = yMax;
    v.zoom = zoom;
    v.iterations = iterations;
    v.exponent = exponent;
    return v;
}

void CFractal::ApplyView(const FractalView& v) {
    PlaceBounds(v);
    iterations = v.iterations;
    exponent = v.exponent;
}

void CFractal::SetSeed(double seedX, double seedY) {
    FractalView v = View();
    v.seedX = seedX;
    v.seedY = seedY;
    ApplyView(v);
}

// Leaves iterations and exponent alone, which is why ZoomInto can use it by itself while SetView
// and ApplyView set those two afterwards.
void CFractal::PlaceBounds(const FractalView& v) {
    xMin = v.xMin;
    xMax = v.xMax;
    yMin = v.yMin;
    yMax = v.yMax;
    zoom = v.zoom;
}

// Fits a 5:4 rectangle around the centre of the dragged one, growing the side that is too short. A
// drag of 100 by 40 becomes 100 by 80 and starts 20 rows higher, so the result may reach outside
// the picture, even to negative coordinates. Only a drag that is small in both directions is
// refused.
std::optional<ZoomRectangle> ZoomRectangleOf(int x1, int y1, int x2, int y2) {
    int f = std::abs(x1 - x2);
    int g = std::abs(y1 - y2);
    if (f < 3 && g < 4) {
        return std::nullopt;
    }
    int w, h;
    if (static_cast<float>(f) >= 1.25 * g) {
        w = f;
        h = f * 4 / 5;
    } else {
        w = static_cast<int>(1.25 * g);
        h = g;
    }
    return ZoomRectangle{std::min(x1, x2) + (f - w) / 2, std::min(y1, y2) + (g - h) / 2, w, h};
}

bool CFractal::ZoomToRectangle(int x1, int y1, int x2, int y2) {
    const std::optional<ZoomRectangle> rectangle = ZoomRectangleOf(x1, y1, x2, y2);
    if (!rectangle) {
        return false;
    }
    // Must precede ZoomInto, since the entry has to hold the view that these pixels show. Nothing
    // is rendered here.
    history.Push(HistoryEntry(), pixels, PixelBuffer::ByteCount(width, height));
    ZoomInto(*rectangle);
    return true;
}

// The rectangle's top is measured down from yMax, although row 0 of the pixel memory lies at yMin
// (see RowIm). The far edges are derived from the new near ones, so the order matters. With x from
// -2 to 2 and width 640, left 160 and width 320 give -1 to 1 and twice the zoom.
FractalView ZoomedView(const FractalView& view, const ZoomRectangle& r, int width, int height) {
    float fx = static_cast<float>(r.left) / static_cast<float>(width);
    float fw = static_cast<float>(r.width) / static_cast<float>(width);
    float fy = static_cast<float>(r.top) / static_cast<float>(height);
    float fh = static_cast<float>(r.height) / static_cast<float>(height);
    double dx = view.xMax - view.xMin;
    double dy = view.yMax - view.yMin;
    FractalView v = view;
    v.xMin = view.xMin + fx * dx;
    v.xMax = v.xMin + fw * dx;
    v.yMax = view.yMax - fy * dy;
    v.yMin = v.yMax - fh * dy;
    v.zoom = view.zoom / fw;
    return v;
}

void CFractal::ZoomInto(const ZoomRectangle& rectangle) {
    PlaceBounds(ZoomedView(View(), rectangle, width, height));
}

// True when the pixels do not match the state: the view was widened, or the state after ReturnTo
// still differs from the saved entry.
bool CFractal::StepBack() {
    if (history.empty()) {
        WidenView();
        return true;
    }
    const ViewHistory::Entry entry = history.Pop(pixels, PixelBuffer::ByteCount(width, height));
    ReturnTo(entry);
    return !(HistoryEntry() == entry);
}

// A quarter of the old extent goes on each side, so the centre stays and the extent grows by the
// 1.5 that divides the zoom: -2 to 2 becomes -3 to 3.
void CFractal::WidenView() {
    double qx = 0.25 * (xMax - xMin);
    xMax = xMax + qx;
    xMin = xMin - qx;
    double qy = 0.25 * (yMax - yMin);
    yMax = yMax + qy;
    yMin = yMin - qy;
    zoom = zoom / 1.5;
}

ViewHistory::Entry CFractal::HistoryEntry() const {
    return {View(), Place(), currentTable, smoothColoring, blurMode};
}

bool CFractal::CostlyColumns() const {
    // A step of the polar rule is the library's pow, atan2 and sincos: some thirty plain ones.
    const double stepCost = PowerRuleFor(exponent) == PowerRule::Polar ? 30
                            : exponent > 2                             ? exponent - 1
                                                                       : 1;
    // At exponent 2 a view is costly from 2001 iterations, under the polar rule from 67 (67 * 30 =
    // 2010). stepCost is a double, so the product cannot overflow an int.
    return iterations * stepCost > 2000;
}

void CFractal::Init(const CFractal* source) {
    AcceptHelp();
    if (source == nullptr) {
        ResetView();
        FillBuiltinPalettes();
        SelectPalette(0);
        return;
    }
    ApplyView(source->View());
    // The built-in tables must be filled before ApplyColoring, which picks from them and falls
    // back to the first when the source has no custom colours.
    FillBuiltinPalettes();
    ApplyColoring(source->CurrentColoring());
}

void CFractal::KeepIterationValues() {
    if (values_ == nullptr) {
        values_ = std::make_unique<IterationValues>();
        values_->MakeRoom(width, height);
    }
}

bool CFractal::ColorsFromValues() const {
    return values_ != nullptr && values_->Serve(KeyOfValues());
}

const IterationValues* CFractal::CompleteValues() const {
    return ColorsFromValues() ? values_.get() : nullptr;
}

// Gives null when no values are kept, which ColumnJob::values allows; `complete` is then false.
IterationValues* CFractal::BeginValuesPart(bool& complete) {
    complete = values_ != nullptr && values_->BeginPart(KeyOfValues());
    return values_.get();
}

// Palette and blur are left out because the values do not depend on them, so a change of colours
// alone can reuse the values. `smooth` is read from the KernelSetup rather than the user's choice,
// as polar orbits have no smooth values.
ValuesKey CFractal::KeyOfValues() const {
    ValuesKey key;
    key.view = View();
    key.place = Place();
    key.width = width;
    key.height = height;
    key.mandelbrot = Kind() == FractalKind::Mandelbrot;
    key.smooth = KernelSetup(iterations, exponent, smoothColoring != 0).smooth;
    return key;
}

// The key is built afresh from the current state, so view, size and smoothing must still be those
// the run was computed with.
void CFractal::ValuesComplete() {
    if (values_ != nullptr) {
        values_->RunComplete(KeyOfValues());
    }
}
