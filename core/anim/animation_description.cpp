/*
 * Checks the inputs of an animation against one table of rules and derives frame counts and
 * iteration limits from them. ValidateAnimation walks the table in order, skips the rules of other
 * kinds and returns the first that fails, so the order of the entries decides which message is
 * shown. FrameCount does no checking of its own and relies on validated fields.
 */
#include "core/anim/animation_description.h"

#include <climits>
#include <cmath>

#include "core/engine/fractal_kind.h"

const char* const kNoFrameRateText =
    "Invalid number of frames per second, have to be greater than 0";

namespace {

using D = AnimationDescription;

// fails returns true when the description breaks the rule. onlyToBuild comes last with a default,
// so that entries can leave it out.
struct Rule {
    AnimationKind kind;
    AnimationInput input;
    bool (*fails)(const D&);
    const char* message;
    bool onlyToBuild = false;
};

constexpr const char* kFramesText = "Invalid number of frames, have to be greater than 0";

bool NoRate(const D& d) {
    return d.fps.rate <= 0 || d.fps.scale <= 0;
}

// The dialogs' tests as the exponent and counts convert: an exponent of exactly 1 and two steps
// pass, although the texts say "greater than". After them, what the texts leave out.
const Rule kRules[] = {
    {AnimationKind::Exponent, AnimationInput::Frames, [](const D& d) { return d.frames < 1; },
     kFramesText},
    {AnimationKind::Exponent, AnimationInput::FramesPerSecond, NoRate, kNoFrameRateText},
    {AnimationKind::Exponent, AnimationInput::InitialExponent,
     [](const D& d) { return d.initialExponent < 1; },
     "Invalid value of starting exponent, have to be greater than 1"},
    {AnimationKind::Exponent, AnimationInput::FinalExponent,
     [](const D& d) { return d.finalExponent < 1; },
     "Invalid value of ending exponent, have to be greater than 1"},
    {AnimationKind::Exponent, AnimationInput::InitialExponent,
     [](const D& d) { return !std::isfinite(d.initialExponent); },
     "Invalid value of starting exponent, have to be a finite number"},
    {AnimationKind::Exponent, AnimationInput::FinalExponent,
     [](const D& d) { return !std::isfinite(d.finalExponent); },
     "Invalid value of ending exponent, have to be a finite number"},

    {AnimationKind::Zoom, AnimationInput::FramesPerStep,
     [](const D& d) { return d.framesPerStep < 1; },
     "Invalid number of step frames, have to be greater than 0"},
    {AnimationKind::Zoom, AnimationInput::FramesPerSecond, NoRate, kNoFrameRateText},
    {AnimationKind::Zoom, AnimationInput::Steps, [](const D& d) { return d.steps < 2; },
     "Invalid number of steps, have to be greater than 2"},

    {AnimationKind::Julia, AnimationInput::FramesPerSegment,
     [](const D& d) { return d.framesPerSegment < 1; }, kFramesText},
    {AnimationKind::Julia, AnimationInput::FramesPerSecond, NoRate, kNoFrameRateText},
    {AnimationKind::Julia, AnimationInput::Iterations, [](const D& d) { return d.iterations < 1; },
     "Invalid number of iterations, have to be greater than 0"},
    // One point has no frames, none a negative count.
    {AnimationKind::Julia, AnimationInput::PathPoints, [](const D& d) { return d.points < 2; },
     "The path needs at least two points", true},
};

}  // namespace

// Meaningful only for fields that pass validation: a zoom description left at its defaults has 0
// steps and gives (0 - 1) * 24 = -24.
std::int64_t AnimationDescription::FrameCount() const {
    switch (kind) {
        case AnimationKind::Exponent:
            return frames;
        case AnimationKind::Zoom:
            return (steps - 1) * framesPerStep;
        case AnimationKind::Julia:
            return (points - 1) * framesPerSegment;
    }
    return 0;
}

std::optional<AnimationProblem> ValidateAnimation(const AnimationDescription& d, bool toBuild) {
    for (const Rule& rule : kRules) {
        // The range rules for both exponents stand before the finite ones, and NaN < 1 is false.
        // An initial exponent of NaN with a final one of 0.5 is therefore reported as a problem of
        // the final exponent first.
        if (rule.kind == d.kind && (toBuild || !rule.onlyToBuild) && rule.fails(d)) {
            return AnimationProblem{rule.input, rule.message};
        }
    }
    return std::nullopt;
}

// A typed 1 passes validation but still gives the default here, as do 0 and negative values.
// Values beyond int are capped: 3000000000 becomes 2147483647.
int JuliaFrameIterations(std::int64_t typed) {
    if (typed <= 1) {
        return DefaultView(FractalKind::Julia).iterations;
    }
    return typed > INT_MAX ? INT_MAX : static_cast<int>(typed);
}
