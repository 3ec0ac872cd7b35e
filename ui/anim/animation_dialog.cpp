#include "ui/anim/animation_dialog.h"

#include <climits>

#include "core/anim/frame_memory.h"
#include "ui/anim/computing_dialog.h"
#include "ui/anim/player_dialog.h"
#include "ui/anim/video_save.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/save_prompts.h"
#include "ui/winsys/message_box.h"
#include "video/video_writer.h"

using namespace winsys;

namespace {

constexpr const char* kReplaceQuestion =
    "There is already computed animation in memory, continuing will delete this animation. Do "
    "you want to continue?";
constexpr const char* kTooManyFramesPerSecond =
    "Invalid number of frames per second, have to be at most 1000";
constexpr const char* kNotComputed =
    "The animation is not completely computed: press Compute before saving it";

void Warn(HWND owner, const char* message) {
    MessageBox(owner, message, "Incorrect data", MB_ICONWARNING);
}

}  // namespace

AnimationDialog::AnimationDialog(int templateId, AnimationKind kind, AnimationStore& store,
                                 AnimationChoice& choice)
    : Dialog(templateId), kind_(kind), store_(store), choice_(choice) {}

int AnimationDialog::CountOf(int id) const {
    std::uint32_t count = ReadCount(*this, id);
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

bool AnimationDialog::ValidateAnimationFields() {
    // The rules of the fields alone: frames already made still play from a path of one point.
    if (const std::optional<AnimationProblem> problem = ValidateAnimation(Fields(), false)) {
        Warn(handle(), problem->message);
        return false;
    }
    return true;
}

bool AnimationDialog::AnimationMatchesFields() const {
    const CAnimObject* a = store_.currentAnimation.get();
    return a != nullptr && a->kind == kind_ && a->Matches(Fields(), choice_.selectedResolution);
}

void AnimationDialog::OnInitDialog() {
    CenterOverParent(handle());
    {
        // The fields as filled at opening are the dialog's own, not a change to act on.
        QuietChanges quiet(*this);
        FillFields();
    }
    // At opening the mode is decided afresh, against the size of the dialog opened before; a
    // complete animation that fits can be saved at once.
    const bool run = AnimationMatchesFields() && animation()->Complete();
    choice_.animationReady = run;
    ShowMode(run);
    EnableItem(kSaveToFile, run);
    for (const AnimFrameSize& size : kAnimFrameSizes) {
        AddComboItem(kFrameSize, size.text);
    }
    // In Run mode the list shows the size of the frames the player will show.
    const int selection = run ? animation()->resolution : 1;
    SetComboSelection(kFrameSize, selection);
    choice_.selectedResolution = selection;
}

void AnimationDialog::OnCommand(int id, unsigned code) {
    switch (id) {
        case kComputeOrRun:
            ComputeOrRun();
            return;
        case kClose:
            EndDialog(IDCANCEL);
            return;
        case kSaveToFile:
            SaveToFile();
            return;
        case kFrameSize:
            if (code == CBN_SELCHANGE && GetComboSelection(kFrameSize) >= 0) {
                choice_.selectedResolution = GetComboSelection(kFrameSize);
                RefreshButton();
            }
            return;
    }
    if (code == BN_CLICKED && RefreshesOn(id)) {  // a check box of the dialog's own
        RefreshButton();
        return;
    }
    if (code != EN_CHANGE) {
        return;
    }
    if (RefreshesOn(id)) {
        RefreshButton();
    }
    if (UpdatesRateOn(id)) {
        UpdateRate();
    }
}

void AnimationDialog::RefreshButton() {
    if (!AnimationMatchesFields()) {
        ShowMode(false);
        choice_.animationReady = false;
    } else if (animation()->Complete()) {
        ShowMode(true);
        choice_.animationReady = true;
    }
}

void AnimationDialog::ShowMode(bool run) {
    SetItemText(kComputeOrRun, run ? "Run" : "Compute");
}

void AnimationDialog::UpdateRate() {
    CAnimObject* a = animation();
    const int fps = CountOf(kFramesPerSecond);
    // An empty or zero box is refused when the person computes or saves; the animation keeps
    // a rate it can be played at meanwhile.
    if (a != nullptr && fps > 0 && a->fps != fps) {
        a->fps = fps;
    }
}

void AnimationDialog::ComputeOrRun() {
    if (!ValidateAnimationFields()) {
        return;
    }
    CAnimObject* a = animation();
    if (a != nullptr && a->kind == kind_ && a->Complete() && choice_.animationReady) {
        RunPlayer();
        return;
    }
    if (const std::optional<AnimationProblem> problem = ValidateAnimation(Fields())) {
        Warn(handle(), problem->message);
        return;
    }
    BeforeBuild();
    if (!Build()) {
        return;
    }
    ComputingDialog computing(*animation());
    if (computing.DoModal(handle()) == IDOK) {
        EnableItem(kSaveToFile, true);
        ShowMode(true);
        choice_.animationReady = true;
    }
}

bool AnimationDialog::Build() {
    // The count as typed: a path's frames per segment cannot hold more than 31 bits.
    if (const std::int64_t count = Fields().FrameCount(); count > INT_MAX) {
        const AnimFrameSize& size =
            kAnimFrameSizes[static_cast<std::size_t>(choice_.selectedResolution)];
        MessageBox(handle(), FrameMemoryProblem(count, size.width, size.height, std::nullopt),
                   "Quilvane error", MB_ICONERROR);
        return false;
    }
    CAnimObject* a = animation();
    try {
        if (a != nullptr && a->kind == kind_) {
            Rebuild(*a);
            return true;
        }
        if (a != nullptr && a->Complete() &&
            MessageBox(handle(), kReplaceQuestion, "Animation already exists",
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
            return false;
        }
        MakeAnimation();
        return true;
    } catch (const AnimationError& e) {
        // The animation is as it was, without frames, or gone; nothing half-built stays.
        RefreshButton();
        if (animation() == nullptr || animation()->frameCount == 0) {
            EnableItem(kSaveToFile, false);
        }
        MessageBox(handle(), e.what(), "Quilvane error", MB_ICONERROR);
        return false;
    }
}

void AnimationDialog::RunPlayer() {
    const CAnimObject* a = animation();
    if (a == nullptr || a->frames.empty()) {
        return;
    }
    std::vector<const CFractal*> frames;
    frames.reserve(a->frames.size());
    for (const auto& frame : a->frames) {
        frames.push_back(frame.get());
    }
    // The frames' own size, whatever the list shows: the surface must fit them.
    AnimationPlayer player(std::move(frames), a->fps, a->resolution);
    player.DoModal(handle());
}

void AnimationDialog::SaveToFile() {
    CAnimObject* a = animation();
    if (a == nullptr || a->frames.empty()) {
        return;
    }
    const std::uint32_t fps = ReadCount(*this, kFramesPerSecond);
    if (fps == 0) {
        Warn(handle(), kNoFrameRateText);
        return;
    }
    if (fps > static_cast<std::uint32_t>(kMaxFramesPerSecond)) {
        Warn(handle(), kTooManyFramesPerSecond);
        return;
    }
    // Partly rendered frames are not a video anyone asked for.
    if (!a->Complete()) {
        Warn(handle(), kNotComputed);
        return;
    }
    std::optional<std::string> path = PromptSaveVideoPath(handle());
    if (!path) {
        return;
    }
    SaveAnimationVideo(handle(), *a, *path, static_cast<int>(fps));
}
