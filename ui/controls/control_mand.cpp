/*
 * Maps between pixels and points of the Mandelbrot plane to choose a seed, and has the borrowed
 * Julia renderer draw each new one. A mouse press or drag goes through PickAt, which also queues
 * the seed and posts a message; SetSeed takes a seed from the program and stays silent, so the
 * receiver can call it without causing another message. The Mandelbrot picture is started once, at
 * construction, and the cross-hair is painted over it.
 */
#include "ui/controls/control_mand.h"

#include <cstring>

#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "ui/winsys/window_class.h"

using namespace winsys;

CControlMand::CControlMand(HWND dialog, HWND previewWindow, CFractal* julia_,
                           const CFractal* backgroundPicture, RenderThreadPool& pool)
    : CCustomControl(dialog), julia(julia_), previewWindow_(previewWindow), batch_(pool) {
    className = "ControlMand";
    width = 320;
    height = 256;
    RegisterControlClass(MouseWindowProc);
    CreateControlWindow();
    RendererSettings settings = DefaultSettings(FractalKind::Mandelbrot, width, height);
    settings.view.iterations = 64;
    background = MakeRenderer(settings, nullptr);
    background->batch = &batch_;
    pixels = CreateBackBuffer();
    background->DrawInto(pixels);
    // The finished picture goes in before the workers start on the same bytes.
    if (backgroundPicture != nullptr && backgroundPicture->width == width &&
        backgroundPicture->height == height) {
        std::memcpy(pixels, backgroundPicture->pixels, PixelBuffer::ByteCount(width, height));
    }
    background->StartRender();
}

CControlMand::~CControlMand() = default;

void CControlMand::CreateControlWindow() {
    CreateChild("control Mand", WS_EX_CLIENTEDGE, 5, 5, width + 4, height + 4);
}

void CControlMand::PaintOverlay(Painter& painter) {
    Pen previous = painter.SelectPen({1, RGB(255, 0, 0)});
    const int x = markerX, y = markerY;
    painter.MoveTo(x - 6, y);
    painter.LineTo(x - 2, y);
    painter.MoveTo(x + 6, y);
    painter.LineTo(x + 2, y);
    painter.MoveTo(x, y - 6);
    painter.LineTo(x, y - 2);
    painter.MoveTo(x, y + 6);
    painter.LineTo(x, y + 2);
    painter.SelectPen(previous);
}

void CControlMand::RenderPreview() {
    julia->SetSeed(seedX, seedY);
    julia->Render(0, 1);
}

void CControlMand::SetSeed(double x, double y) {
    seedX = x;
    seedY = y;
    markerX = plane().PixelX(x);
    markerY = plane().PixelY(y);
    RenderPreview();
    Invalidate();
    Update();
}

void CControlMand::PickAt(int px, int py) {
    markerX = px;
    markerY = py;
    seedX = plane().X(px);
    seedY = plane().Y(py);
    RenderPreview();
    Invalidate();
    Update();
    // Brings a coordinate into the message's 32 bits: -0.743215 becomes -74321. A value outside
    // the range, or NaN, fails the comparison and gives 0, since casting it would be undefined.
    auto scaled = [](double v) {
        double s = v * 100000;
        return static_cast<std::int32_t>(s > -2147483648.0 && s < 2147483648.0 ? s : 0);
    };
    // Queued before the post, so the handler finds the seed waiting; picks leave in the order they
    // came, one for each call of TakePickedSeed.
    picked_.push_back({seedX, seedY});
    PostMessage(parentWindow, WM_SEED_PICKED, static_cast<WPARAM>(scaled(seedX)),
                static_cast<LPARAM>(scaled(seedY)));
}

std::optional<CControlMand::Seed> CControlMand::TakePickedSeed() {
    // An empty queue is no error: the caller can fall back to the message's own numbers.
    if (picked_.empty()) {
        return std::nullopt;
    }
    const Seed oldest = picked_.front();
    picked_.pop_front();
    return oldest;
}

void CControlMand::OnLeftButtonDown(int x, int y) {
    PickAt(x, y);
}

void CControlMand::OnMouseMove(int x, int y, WPARAM keys) {
    if ((keys & MK_LBUTTON) != 0) {
        PickAt(x, y);
    }
}
