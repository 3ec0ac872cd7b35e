#include "ui/anim/move_dialog.h"

#include "core/anim/zoom_path.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

namespace {

constexpr AnimationDialog::FieldRule kRules[] = {
    {MoveAnimationDialog::kFramesBetweenSteps, AnimationDialog::CountIsZero,
     "Invalid number of step frames, have to be greater than 0"},
    AnimationDialog::kFramesPerSecondRule,
    {MoveAnimationDialog::kNumberOfSteps, AnimationDialog::CountBelowTwo,
     "Invalid number of steps, have to be greater than 2"},
};

}  // namespace

MoveAnimationDialog::MoveAnimationDialog(AnimationStore& store, AnimationChoice& choice,
                                         RenderThreadPool& pool, const CControlFractal& view)
    : AnimationDialog(106, CAnimObject::kMove, store, choice), pool_(pool), view_(view) {}

void MoveAnimationDialog::FillFields() {
    const CAnimObject* a = animation();
    const auto* flight = dynamic_cast<const CMoveAnimObject*>(a);
    const ZoomPath* path = store().zoomPath.get();
    SetItemText(kFramesBetweenSteps, FormatInteger(flight != nullptr ? flight->framesPerStep : 24));
    SetItemText(kFramesPerSecond, FormatInteger(a != nullptr ? a->fps : 24));
    SetItemText(kNumberOfSteps, FormatInteger(path != nullptr ? path->keyCount() : 0));
}

std::span<const AnimationDialog::FieldRule> MoveAnimationDialog::ValidationRules() const {
    return kRules;
}

bool MoveAnimationDialog::MatchesOwnFields(const CAnimObject& animation) const {
    const auto& a = static_cast<const CMoveAnimObject&>(animation);
    const std::int64_t steps = ReadCount(*this, kNumberOfSteps);
    const std::int64_t framesPerStep = ReadCount(*this, kFramesBetweenSteps);
    return a.resolution == choice().selectedResolution &&
           a.framesDone == (steps - 1) * framesPerStep && a.framesPerStep == framesPerStep;
}

bool MoveAnimationDialog::RefreshesOn(int id) const {
    return id == kFramesBetweenSteps;
}

void MoveAnimationDialog::Rebuild(CAnimObject& animation) {
    static_cast<CMoveAnimObject&>(animation).Rebuild(choice().selectedResolution,
                                                     CountOf(kFramesBetweenSteps), *view_.renderer);
}

void MoveAnimationDialog::MakeAnimation() {
    if (store().zoomPath == nullptr) {
        throw AnimationError("No zoom path was recorded");  // validation has seen two steps
    }
    store().Replace<CMoveAnimObject>(pool_, *view_.renderer, *store().zoomPath,
                                     CountOf(kFramesPerSecond), CountOf(kFramesBetweenSteps),
                                     CountOf(kNumberOfSteps), handle(),
                                     choice().selectedResolution);
}
