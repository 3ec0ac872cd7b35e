/*
 * Plays finished frames on a surface with play, stop, step and slider controls. Playback is a
 * chain of WM_PLAYER_TICK messages: each tick schedules the next one, shows one more frame and
 * pauses at the last. Each tick carries the generation it was scheduled under, and Pause raises
 * that number, so ticks left over from before a pause are dropped. The frames are plain pointers,
 * so their animation must outlive the player.
 */
#include "ui/anim/player_dialog.h"

#include <cassert>
#include <iterator>

#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

namespace {

// The player's template for each frame size.
constexpr int kPlayerTemplates[] = {resources::kSmallPlayer, resources::kMediumPlayer,
                                    resources::kLargePlayer};
// Keeps the template table as long as the size list, since an index valid for one is used in the
// other.
static_assert(std::size(kPlayerTemplates) == kAnimFrameSizes.size());

// The constructor indexes the template table in its initializer list, before the assert in its
// body can run, so a bad index is replaced by 1 first.
int SizeKindOrDefault(int sizeKind) {
    return IsFrameSizeIndex(sizeKind) ? sizeKind : 1;
}

}  // namespace

AnimationPlayer::AnimationPlayer(std::vector<const CFractal*> frames, int fps, int sizeKind)
    : Dialog(kPlayerTemplates[SizeKindOrDefault(sizeKind)]),
      frames_(std::move(frames)),
      fps_(fps),
      sizeKind_(SizeKindOrDefault(sizeKind)) {
    assert(!frames_.empty() && fps_ > 0 && IsFrameSizeIndex(sizeKind));
}

AnimationPlayer::~AnimationPlayer() = default;

void AnimationPlayer::OnInitDialog() {
    CenterOverParent(handle());
    SetTrackbarRange(kSlider, 0, lastFrame());
    SetTrackbarPos(kSlider, 0);
    currentFrame = 0;
    playing = false;
    SetButtonImage(kPlay, kPlayImage);
    SetButtonImage(kStepBack, resources::kStepBackImage);
    SetButtonImage(kStepForward, resources::kStepForwardImage);
    SetButtonImage(kStop, resources::kStopImage);
    playerSurface_ = std::make_unique<CControlAnim>(handle(), sizeKind_);
    playerSurface_->ShowFrame(*frames_[0]);
}

void AnimationPlayer::OnCommand(int id, unsigned) {
    switch (id) {
        case kPlay:
            PlayOrPause();
            break;
        case kStop:
            Pause();
            currentFrame = 0;
            Show(0);
            break;
        case kStepBack:
            if (currentFrame > 0) {
                Show(--currentFrame);
            }
            break;
        case kStepForward:
            if (currentFrame < lastFrame()) {
                Show(++currentFrame);
            }
            break;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            break;
    }
}

LRESULT AnimationPlayer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PLAYER_TICK:
            OnTick(wParam);
            return 0;
        case WM_HSCROLL:
            if (lParam == kSlider &&
                (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_ENDSCROLL)) {
                // During play the next tick carries on from the frame the slider was dragged to.
                currentFrame = GetTrackbarPos(kSlider);
                Show(currentFrame);
            }
            return 0;
        case WM_NCDESTROY:
            clock_.Cancel();
            playerSurface_.reset();
            return 0;
    }
    return 0;
}

void AnimationPlayer::PlayOrPause() {
    if (playing) {
        Pause();
        return;
    }
    playing = true;
    SetButtonImage(kPlay, kPauseImage);
    // Play at the end starts over. From any other frame a tick is posted at once, so the next
    // frame appears without waiting an interval.
    if (currentFrame == lastFrame()) {
        // Frame 0 gets its whole interval on screen before the first tick moves on.
        currentFrame = 0;
        Show(0);
        clock_.Schedule(handle(), PlayerClock::FrameInterval(fps_), generation_);
    } else {
        PostMessage(handle(), WM_PLAYER_TICK, generation_, 0);
    }
}

void AnimationPlayer::Pause() {
    playing = false;
    SetButtonImage(kPlay, kPlayImage);
    clock_.Cancel();
    // A tick may already be in the message queue when the clock is cancelled. If it carries 4 and
    // the generation is now 5, OnTick ignores it even when play has started again.
    ++generation_;
}

void AnimationPlayer::Show(int frame) {
    playerSurface_->ShowFrame(*frames_[frame]);
    SetTrackbarPos(kSlider, frame);
}

void AnimationPlayer::OnTick(WPARAM generation) {
    if (generation != generation_ || !playing) {
        return;  // a tick of an earlier play
    }
    if (currentFrame < lastFrame()) {
        // Scheduled before the frame is drawn, so drawing adds nothing to the interval.
        clock_.Schedule(handle(), PlayerClock::FrameInterval(fps_), generation_);
        Show(++currentFrame);
    }
    // Checked after the advance, so reaching the last frame pauses at once and cancels the tick
    // scheduled just above. It also ends play when the slider or a step button has already moved
    // to the last frame.
    if (currentFrame == lastFrame()) {
        Pause();
    }
}
