/*
 * Couples a path editor, a preview and a slider to the shared animation workflow. The editor owns
 * the current frame and its seed; the slider and the two seed texts follow it. A change of the
 * partial steps or of the path alters the frame count, which passes through SetSliderEnd so that
 * slider and editor stay within the path. Both controls must exist before the base class fills the
 * fields.
 */
#include "ui/anim/julia_animation_dialog.h"

#include <algorithm>
#include <climits>

#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

JuliaAnimationDialog::JuliaAnimationDialog(AnimationStore& store, AnimationChoice& choice,
                                           RenderThreadPool& pool, const CFractal* background)
    : AnimationDialog(resources::kJuliaAnimationDialog, AnimationKind::Julia, store, choice),
      pool_(pool),
      background_(background) {}

JuliaAnimationDialog::~JuliaAnimationDialog() {
    DeleteControls();
}

void JuliaAnimationDialog::DeleteControls() {
    // The editor first: it renders into the preview's renderer.
    editor_.reset();
    preview_.reset();
}

void JuliaAnimationDialog::OnInitDialog() {
    const FractalView shown = DefaultView(FractalKind::Julia);
    // The preview comes first because the editor is given its window and renderer. Both precede
    // the base OnInitDialog, which calls FillFields, and that uses the editor without a null
    // check.
    preview_ = std::make_unique<CControlJulia>(handle(), 3, shown.seedX, shown.seedY);
    // The store's path, made at the first opening: an animation built on it never refers to a
    // path that goes with a window.
    editor_ = std::make_unique<CControlMandNURBS>(
        handle(), preview_->window, preview_->renderer.get(), store().KeptSeedPath(), background_);
    AnimationDialog::OnInitDialog();
}

void JuliaAnimationDialog::FillFields() {
    ShowSeed();
    // The rate too is taken only from a Julia animation; with any other kind in memory the box
    // starts at 24.
    const auto* julia = dynamic_cast<const CJuliaAnimObject*>(animation());
    SetItemText(kFramesPerSecond, FormatInteger(julia != nullptr ? julia->fps : 24));
    SetItemText(kPartialSteps,
                FormatInteger(julia != nullptr ? julia->seedPath->framesPerSegment : 24));
    SetItemText(kIterations, FormatInteger(julia != nullptr ? julia->iterations : 128));
    // The editor needs the new count before FrameCount is read, or the slider would get the range
    // of the old one.
    editor_->SetFramesPerSegment(CountOf(kPartialSteps));
    SetSliderEnd(editor_->FrameCount());
    SetTrackbarPos(kFrameSlider, 0);
}

AnimationDescription JuliaAnimationDialog::Fields() const {
    AnimationDescription d;
    d.kind = AnimationKind::Julia;
    d.fps = {CountOf(kFramesPerSecond), 1};
    // The points come from the editor's path, not from a box, so validation sees the path as it is
    // drawn now.
    d.points = editor_->seedPath->pointCount();
    d.framesPerSegment = ReadCount(*this, kPartialSteps);
    d.iterations = ReadCount(*this, kIterations);
    return d;
}

bool JuliaAnimationDialog::RefreshesOn(int id) const {
    return id == kIterations || id == kPartialSteps;
}

bool JuliaAnimationDialog::UpdatesRateOn(int id) const {
    return id == kFramesPerSecond || id == kIterations;
}

void JuliaAnimationDialog::BeforeBuild() {
    editor_->SetFramesPerSegment(CountOf(kPartialSteps));
}

void JuliaAnimationDialog::Rebuild(CAnimObject& animation) {
    // The partial steps are not passed here: BeforeBuild has already set them on the editor's
    // path.
    static_cast<CJuliaAnimObject&>(animation).Rebuild(choice().selectedResolution,
                                                      CountOf(kIterations));
}

void JuliaAnimationDialog::MakeAnimation() {
    store().Replace<CJuliaAnimObject>(pool_, *editor_->seedPath, CountOf(kFramesPerSecond),
                                      CountOf(kIterations), choice().selectedResolution, handle());
}

void JuliaAnimationDialog::OnCommand(int id, unsigned code) {
    // The editor is null before OnInitDialog makes it and after DeleteControls, and a text change
    // in either state must not reach it.
    if (id == kPartialSteps && code == EN_CHANGE && editor_ != nullptr) {
        editor_->SetFramesPerSegment(CountOf(kPartialSteps));
        SetSliderEnd(editor_->FrameCount());
    }
    AnimationDialog::OnCommand(id, code);
}

LRESULT JuliaAnimationDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_HSCROLL:
            // lParam is compared with a control id here, not with a window handle as in a plain
            // Win32 WM_HSCROLL.
            if (lParam == kFrameSlider && editor_ != nullptr) {
                editor_->ShowPathFrame(GetTrackbarPos(kFrameSlider));
                ShowSeed();
            }
            return 0;
        case WM_PATH_CHANGED:
            if (editor_ != nullptr) {
                SetSliderEnd(static_cast<std::intptr_t>(wParam));
            }
            return 0;
        case WM_NCDESTROY:
            // The controls go while the window is being destroyed. The destructor's second call
            // then finds empty pointers and does nothing.
            DeleteControls();
            return 0;
    }
    return AnimationDialog::OnMessage(message, wParam, lParam);
}

// A count of 0 gives -1, which is clamped to 0, so the slider keeps one position.
void JuliaAnimationDialog::SetSliderEnd(std::int64_t count) {
    // One position a frame: the last is count - 1.
    SetTrackbarRange(kFrameSlider, 0,
                     static_cast<int>(std::clamp<std::int64_t>(count - 1, 0, INT_MAX)));
    // A shorter range moves the slider back without a notice; the editor's frame would lie
    // past the path's end, where the seed is (0, 0) and every drag would show that.
    if (editor_->frameIndex > GetTrackbarPos(kFrameSlider)) {
        // For example, with the editor at frame 80 and a count that falls to 50, the range ends at
        // 49, the slider moves there and the editor follows to 49.
        editor_->ShowPathFrame(GetTrackbarPos(kFrameSlider));
        ShowSeed();
    }
}

void JuliaAnimationDialog::ShowSeed() {
    SetItemText(kSeedReal, FormatReal(editor_->CurrentSeedX(), 6));
    SetItemText(kSeedImaginary, FormatReal(editor_->CurrentSeedY(), 6));
}
