// What the three animation dialogs share: the frame-size list, the frames-per-second box,
// button 1 ("Compute", then "Run"), "Save to file" and Close; the validation of the fields
// with its messages; the rule that tells whether the animation in memory fits the fields;
// the question before an animation of another kind is replaced; the player and the video.
// A dialog of one kind adds its own fields, validation and match rows and how it builds or
// rebuilds its animation.
#pragma once

#include <cstdint>
#include <span>

#include "core/anim/anim_object.h"
#include "core/anim/animation_store.h"
#include "ui/winsys/dialog.h"

// Program-wide state of the animation dialogs, kept from one opening to the next.
struct AnimationChoice {
    // The animation in memory was computed or found to fit by a dialog: button 1 plays it.
    bool animationReady = false;
    // The frame-size list's selection in the dialog opened last.
    int selectedResolution = 1;
};

class AnimationDialog : public winsys::Dialog {
  public:
    static constexpr int kComputeOrRun = 1;
    static constexpr int kClose = 2;
    static constexpr int kSaveToFile = 1018;
    static constexpr int kFramesPerSecond = 1004;
    static constexpr int kFrameSize = 1000;

    // One test of ValidateAnimationFields: when fails holds for the box id, message is shown.
    struct FieldRule {
        int id;
        bool (*fails)(const winsys::Dialog& dialog, int id);
        const char* message;
    };
    static bool CountIsZero(const winsys::Dialog& dialog, int id);
    static bool CountBelowTwo(const winsys::Dialog& dialog, int id);
    static bool RealBelowOne(const winsys::Dialog& dialog, int id);
    static constexpr FieldRule kFramesPerSecondRule{
        kFramesPerSecond, CountIsZero,
        "Invalid number of frames per second, have to be greater than 0"};

    // Runs the rules in order; shows the first failing one's message and returns false.
    bool ValidateAnimationFields();
    // The animation in memory exists, is of this dialog's kind and fits its fields.
    bool AnimationMatchesFields() const;
    // Opens the player on the animation in memory, at the animation's own frame size.
    void RunPlayer();

    CAnimObject* animation() const { return store_.currentAnimation.get(); }

  protected:
    AnimationDialog(int templateId, int kind, AnimationStore& store, AnimationChoice& choice);

    // The dialog's own part.
    virtual void FillFields() = 0;
    virtual std::span<const FieldRule> ValidationRules() const = 0;
    // The kind's conditions of the match rule, on an animation of this dialog's kind.
    virtual bool MatchesOwnFields(const CAnimObject& animation) const = 0;
    // Whether a text change of box id refreshes button 1.
    virtual bool RefreshesOn(int id) const = 0;
    // Whether a text change of box id makes the animation take the frames-per-second box.
    virtual bool UpdatesRateOn(int id) const { return id == kFramesPerSecond; }
    // Why button 1 may not build now although the fields are valid (the Julia dialog's path
    // of fewer than two points), shown as "Incorrect data"; null when it may. Playing frames
    // already made is not refused.
    virtual const char* BuildRefusal() const { return nullptr; }
    // What button 1 does before it builds: the Julia dialog hands its path the new count.
    virtual void BeforeBuild() {}
    // Rebuild the animation of this kind / make a new one in the store from the fields. Both
    // may throw AnimationError.
    virtual void Rebuild(CAnimObject& animation) = 0;
    virtual void MakeAnimation() = 0;

    AnimationStore& store() { return store_; }
    const AnimationChoice& choice() const { return choice_; }
    // The count of box id as a frame count (a value past int is left for the memory check).
    int CountOf(int id) const;

    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;

  private:
    void RefreshButton();
    void ShowMode(bool run);
    void UpdateRate();
    void ComputeOrRun();
    bool Build();
    void SaveToFile();

    const int kind_;
    AnimationStore& store_;
    AnimationChoice& choice_;
    // Text changes while the fields are filled at opening are the dialog's own.
    bool filling_ = false;
};
