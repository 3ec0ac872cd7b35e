#include "ui/anim/exponent_dialog.h"

#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

namespace {

constexpr AnimationDialog::FieldRule kRules[] = {
    {ExponentAnimationDialog::kFrames, AnimationDialog::CountIsZero,
     "Invalid number of frames, have to be greater than 0"},
    AnimationDialog::kFramesPerSecondRule,
    {ExponentAnimationDialog::kInitialExponent, AnimationDialog::RealBelowOne,
     "Invalid value of starting exponent, have to be greater than 1"},
    {ExponentAnimationDialog::kFinalExponent, AnimationDialog::RealBelowOne,
     "Invalid value of ending exponent, have to be greater than 1"},
};

}  // namespace

ExponentAnimationDialog::ExponentAnimationDialog(AnimationStore& store, AnimationChoice& choice,
                                                 RenderThreadPool& pool,
                                                 const CControlFractal& view)
    : AnimationDialog(107, CAnimObject::kExponent, store, choice), pool_(pool), view_(view) {}

void ExponentAnimationDialog::FillFields() {
    const CAnimObject* a = animation();
    const auto* exponents = dynamic_cast<const CExpAnimObject*>(a);
    SetItemText(kFrames, FormatInteger(a != nullptr ? a->frameCount : 40));
    SetItemText(kFramesPerSecond, FormatInteger(a != nullptr ? a->fps : 24));
    SetItemText(kInitialExponent,
                exponents != nullptr ? FormatReal(exponents->initialExponent, 15) : "2.0");
    SetItemText(kFinalExponent,
                exponents != nullptr ? FormatReal(exponents->finalExponent, 15) : "3.0");
}

std::span<const AnimationDialog::FieldRule> ExponentAnimationDialog::ValidationRules() const {
    return kRules;
}

bool ExponentAnimationDialog::MatchesOwnFields(const CAnimObject& animation) const {
    const auto& a = static_cast<const CExpAnimObject&>(animation);
    return static_cast<std::int64_t>(a.frameCount) == ReadCount(*this, kFrames) &&
           a.initialExponent == ReadReal(*this, kInitialExponent) &&
           a.finalExponent == ReadReal(*this, kFinalExponent) &&
           a.resolution == choice().selectedResolution;
}

bool ExponentAnimationDialog::RefreshesOn(int id) const {
    return id == kFrames || id == kInitialExponent || id == kFinalExponent;
}

void ExponentAnimationDialog::Rebuild(CAnimObject& animation) {
    static_cast<CExpAnimObject&>(animation).Rebuild(
        choice().selectedResolution, CountOf(kFrames), ReadReal(*this, kInitialExponent),
        ReadReal(*this, kFinalExponent), *view_.renderer);
}

void ExponentAnimationDialog::MakeAnimation() {
    store().Replace<CExpAnimObject>(pool_, *view_.renderer, CountOf(kFrames),
                                    CountOf(kFramesPerSecond), ReadReal(*this, kInitialExponent),
                                    ReadReal(*this, kFinalExponent), handle(),
                                    choice().selectedResolution);
}
