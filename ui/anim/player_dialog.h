// "Fractal animation player": the frames of an animation one after another at its rate, with
// play/pause, stop, a step either way and a slider to any frame. Playback stops on the last
// frame; play there starts again from frame 0.
#pragma once

#include <memory>
#include <vector>

#include "core/anim/player_clock.h"
#include "ui/controls/control_anim.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/dialog.h"

class AnimationPlayer : public winsys::Dialog {
  public:
    static constexpr int kStepBack = resources::kStepBackButton;
    static constexpr int kPlay = resources::kPlayButton;
    static constexpr int kStop = resources::kStopButton;
    static constexpr int kStepForward = resources::kStepForwardButton;
    static constexpr int kSlider = resources::kFrameSlider;
    static constexpr int kPlayImage = resources::kPlayImage;
    static constexpr int kPauseImage = resources::kPauseImage;

    // frames: finished pictures of the size of sizeKind (0, 1 or 2, which also picks the
    // template), in playing order, at least one; fps above 0. The frames must outlive the
    // player.
    AnimationPlayer(std::vector<const CFractal*> frames, int fps, int sizeKind);
    ~AnimationPlayer() override;

    CControlAnim* surface() const { return playerSurface_.get(); }
    int lastFrame() const { return static_cast<int>(frames_.size()) - 1; }

    int currentFrame = 0;
    bool playing = false;

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    void PlayOrPause();
    void Pause();
    void Show(int frame);
    void OnTick(winsys::WPARAM generation);

    std::vector<const CFractal*> frames_;
    int fps_;
    int sizeKind_;
    std::unique_ptr<CControlAnim> playerSurface_;
    PlayerClock clock_;
    // Raised whenever playing stops: a tick scheduled before carries an older value and is
    // dropped, so a pause and play within one interval never leaves two ticks running.
    winsys::WPARAM generation_ = 0;
};
