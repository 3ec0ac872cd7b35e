/*
 * Fills the dialog's fields from the stored zoom path and any earlier flight, reads them back as a
 * description, and makes or rebuilds the flight from that. The store owns both the path and the
 * animation; the view lends its renderer as the model for the frames.
 */
#include "ui/anim/move_dialog.h"

#include "core/anim/frame_rules.h"
#include "core/anim/zoom_path.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

MoveAnimationDialog::MoveAnimationDialog(AnimationStore& store, AnimationChoice& choice,
                                         RenderThreadPool& pool, const CControlFractal& view)
    : AnimationDialog(resources::kMoveAnimationDialog, AnimationKind::Zoom, store, choice),
      pool_(pool),
      view_(view) {}

void MoveAnimationDialog::FillFields() {
    const CAnimObject* a = animation();
    const auto* flight = dynamic_cast<const CMoveAnimObject*>(a);
    const ZoomPath* path = store().zoomPath.get();
    SetItemText(kFramesBetweenSteps, FormatInteger(flight != nullptr ? flight->framesPerStep : 24));
    SetItemText(kFramesPerSecond, FormatInteger(a != nullptr ? a->fps : 24));
    SetItemText(kNumberOfSteps, FormatInteger(path != nullptr ? path->keyCount() : 0));
    // Keys past doubles fly at constant speed whatever the box says: it shows so.
    const bool deep = path != nullptr && AtConstantSpeed(*path, path->keyCount(), ZoomSpeed::Curve);
    // deep was asked with Curve, so it is true only where the keys themselves force constant
    // speed. Otherwise the box shows the speed of an existing flight, and is off when there is
    // none.
    SetChecked(kConstantZoomSpeed,
               deep || (flight != nullptr && flight->zoomSpeed == ZoomSpeed::Constant));
    EnableItem(kConstantZoomSpeed, !deep);
}

AnimationDescription MoveAnimationDialog::Fields() const {
    AnimationDescription d;
    d.kind = AnimationKind::Zoom;
    d.fps = {CountOf(kFramesPerSecond), 1};
    d.steps = ReadCount(*this, kNumberOfSteps);
    d.framesPerStep = ReadCount(*this, kFramesBetweenSteps);
    d.zoomSpeed = IsChecked(kConstantZoomSpeed) ? ZoomSpeed::Constant : ZoomSpeed::Curve;
    return d;
}

bool MoveAnimationDialog::RefreshesOn(int id) const {
    return id == kFramesBetweenSteps || id == kConstantZoomSpeed;
}

void MoveAnimationDialog::Rebuild(CAnimObject& animation) {
    // The cast is unchecked: only a flight may be passed in.
    auto& flight = static_cast<CMoveAnimObject&>(animation);
    flight.Rebuild(choice().selectedResolution, Fields().framesPerStep, *view_.renderer);
    flight.zoomSpeed = Fields().zoomSpeed;
}

void MoveAnimationDialog::MakeAnimation() {
    if (store().zoomPath == nullptr) {
        throw AnimationError("No zoom path was recorded");  // validation has seen two steps
    }
    const AnimationDescription f = Fields();
    store().Replace<CMoveAnimObject>(pool_, *view_.renderer, *store().zoomPath, f.fps.rate,
                                     f.framesPerStep, f.steps, handle(),
                                     choice().selectedResolution);
    // Replace takes no zoom speed, so the new flight gets it here; CurrentAs must find the flight
    // just made, as its result is used unchecked.
    store().CurrentAs<CMoveAnimObject>()->zoomSpeed = f.zoomSpeed;
}
