/*
 * Shows a Julia picture in a child window: a renderer writes the pixels into the control's back
 * buffer and its notices go to the dialog. The constructor and SetQuality both fix the size first,
 * then take a back buffer, point the renderer at it and render, so renderer and buffer agree on
 * the dimensions before pixels are written. Later seeds come from outside, through the public
 * renderer.
 */
#include "ui/controls/control_julia.h"

#include "core/engine/renderers.h"
#include "ui/winsys/window_class.h"
#include "ui/winsys/window_notifier.h"

using namespace winsys;

namespace {
struct Layout {
    int width, height, iterations, x, y;
};
// At construction; quality 0 sits where a quarter-size picture centres on the large one.
constexpr Layout kInitial[] = {
    {160, 128, 128, 160 / 4 + 330, 128 / 4 + 5},
    {320, 256, 64, 330, 5},
    {320, 256, 128, 330, 5},
    {160, 128, 128, 650, 389},
};
}  // namespace

CControlJulia::CControlJulia(HWND dialog, int quality_, double seedX_, double seedY_)
    : CCustomControl(dialog), seedX(seedX_), seedY(seedY_) {
    // An unknown quality falls back to 1 here, so the index into kInitial stays in range;
    // SetQuality ignores one instead.
    quality = quality_ < 0 || quality_ > 3 ? 1 : quality_;
    const Layout& layout = kInitial[quality];
    className = "ControlJulia";
    width = layout.width;
    height = layout.height;
    previewIterations = layout.iterations;
    x_ = layout.x;
    y_ = layout.y;
    RegisterControlClass();
    CreateControlWindow();
    RendererSettings settings = DefaultSettings(FractalKind::Julia, width, height);
    settings.view.iterations = previewIterations;
    settings.view.seedX = seedX;
    settings.view.seedY = seedY;
    renderer = MakeRenderer(settings, std::make_shared<WindowNotifier>(dialog));
    pixels = CreateBackBuffer();
    renderer->DrawInto(pixels);
    renderer->Render(0, 1);
}

CControlJulia::~CControlJulia() = default;

void CControlJulia::CreateControlWindow() {
    CreateChild("control Julia", WS_EX_CLIENTEDGE, x_, y_, width + 4, height + 4);
}

void CControlJulia::SetQuality(int q) {
    if (q < 0 || q > 2) {
        return;
    }
    int x = 330, y = 5;
    if (q == 0) {
        x = width / 4 + 330;
        y = height / 4 + 5;
    }
    quality = q;
    width = q == 0 ? 160 : 320;
    height = q == 0 ? 128 : 256;
    previewIterations = q == 2 ? 128 : 64;
    // The same renderer: the picker holds it.
    pixels = CreateBackBuffer();
    renderer->SetSize(width, height);
    renderer->DrawInto(pixels);
    // Only the iteration count changes in this copy of the view, so a seed set on the renderer
    // since construction survives the switch.
    FractalView v = renderer->View();
    v.iterations = previewIterations;
    renderer->ApplyView(v);
    renderer->Render(0, 1);
    x_ = x;
    y_ = y;
    SetWindowPos(window, x, y, width + 4, height + 4);
    Invalidate();
}
