/*
 * Supplies the exponent-specific part of the shared animation workflow. Fields turns the boxes
 * into one description, which the base class validates and compares with the animation in memory;
 * Rebuild and MakeAnimation read it again to produce the frames from the view's current renderer.
 */
#include "ui/anim/exponent_dialog.h"

#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

ExponentAnimationDialog::ExponentAnimationDialog(AnimationStore& store, AnimationChoice& choice,
                                                 RenderThreadPool& pool,
                                                 const CControlFractal& view)
    : AnimationDialog(resources::kExponentAnimationDialog, AnimationKind::Exponent, store, choice),
      pool_(pool),
      view_(view) {}

void ExponentAnimationDialog::FillFields() {
    const CAnimObject* a = animation();
    // Null when there is no animation or one of another kind. The frame count and rate are still
    // taken over from an animation of another kind; only the exponents then fall back to their
    // defaults.
    const auto* exponents = dynamic_cast<const CExpAnimObject*>(a);
    SetItemText(kFrames, FormatInteger(a != nullptr ? a->frameCount : 40));
    SetItemText(kFramesPerSecond, FormatInteger(a != nullptr ? a->fps : 24));
    SetItemText(kInitialExponent,
                exponents != nullptr ? FormatReal(exponents->initialExponent, 15) : "2.0");
    SetItemText(kFinalExponent,
                exponents != nullptr ? FormatReal(exponents->finalExponent, 15) : "3.0");
}

AnimationDescription ExponentAnimationDialog::Fields() const {
    AnimationDescription d;
    d.kind = AnimationKind::Exponent;
    d.fps = {CountOf(kFramesPerSecond), 1};
    d.frames = ReadCount(*this, kFrames);
    d.initialExponent = ReadReal(*this, kInitialExponent);
    d.finalExponent = ReadReal(*this, kFinalExponent);
    return d;
}

bool ExponentAnimationDialog::RefreshesOn(int id) const {
    // The rate box is not listed: its changes go through UpdateRate, which leaves button 1 alone.
    return id == kFrames || id == kInitialExponent || id == kFinalExponent;
}

void ExponentAnimationDialog::Rebuild(CAnimObject& animation) {
    const AnimationDescription f = Fields();
    // The cast relies on Build, which calls Rebuild only after comparing the animation's kind with
    // this dialog's.
    static_cast<CExpAnimObject&>(animation).Rebuild(
        choice().selectedResolution, f.frames, f.initialExponent, f.finalExponent, *view_.renderer);
}

void ExponentAnimationDialog::MakeAnimation() {
    const AnimationDescription f = Fields();
    store().Replace<CExpAnimObject>(pool_, *view_.renderer, f.frames, f.fps.rate, f.initialExponent,
                                    f.finalExponent, handle(), choice().selectedResolution);
}
