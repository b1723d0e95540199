#pragma once
// Easing curves for tweens: map linear progress t in [0,1] to eased progress.
// Evaluate is a plain switch with no allocation; it runs for every live tween
// each frame.
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
};

// Eased progress for t in [0,1]; t outside that range is clamped. Back curves
// leave [0,1] on purpose (they overshoot), every curve gives 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);

// "linear", "easeInSine", "easeOutBack", ... as written in content files.
std::optional<Ease> EaseFromName(std::string_view name);

// The name EaseFromName accepts for `ease`.
std::string_view EaseName(Ease ease);

}  // namespace engine
