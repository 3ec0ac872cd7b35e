// What the three animation dialogs share: the frame-size list, the frames-per-second box,
// button 1 ("Compute", then "Run"), "Save to file" and Close; the validation of the fields
// with its messages; the rule that tells whether the animation in memory fits the fields;
// the question before an animation of another kind is replaced; the player and the video.
// A dialog of one kind adds its own fields, validation and match rows and how it builds or
// rebuilds its animation.
#pragma once

#include <cstdint>

#include "core/anim/anim_object.h"
#include "core/anim/animation_store.h"
#include "ui/resources/resource_ids.h"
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
    static constexpr int kComputeOrRun = winsys::IDOK;
    static constexpr int kClose = winsys::IDCANCEL;
    static constexpr int kSaveToFile = resources::kSaveToFile;
    static constexpr int kFramesPerSecond = resources::kFramesPerSecond;
    static constexpr int kFrameSize = resources::kChoiceList;

    // The shared validation of the fields; shows the first problem and returns false.
    bool ValidateAnimationFields();
    // The animation in memory exists, is of this dialog's kind and fits its fields.
    bool AnimationMatchesFields() const;
    // Opens the player on the animation in memory, at the animation's own frame size.
    void RunPlayer();

    CAnimObject* animation() const { return store_.currentAnimation.get(); }

  protected:
    AnimationDialog(int templateId, AnimationKind kind, AnimationStore& store,
                    AnimationChoice& choice);

    // The dialog's own part.
    virtual void FillFields() = 0;
    // The fields as they read now, as a description of the dialog's kind: what the validation
    // checks, the match rule compares and the animation is built from.
    virtual AnimationDescription Fields() const = 0;
    // Whether a text change of box id refreshes button 1.
    virtual bool RefreshesOn(int id) const = 0;
    // Whether a text change of box id makes the animation take the frames-per-second box.
    virtual bool UpdatesRateOn(int id) const { return id == kFramesPerSecond; }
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

    const AnimationKind kind_;
    AnimationStore& store_;
    AnimationChoice& choice_;
};
