/*
 * Turns linear progress into eased progress with closed-form curves, and translates between curves
 * and their content-file names. Evaluate settles both ends first, so the formulas in its switch
 * only see t strictly between 0 and 1. The two name lookups scan one shared table in opposite
 * directions, and no state is kept between calls.
 */
#include "engine/easing.h"

#include <array>
#include <cmath>
#include <utility>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Overshoot of the back curves (about 10 % past the target).
constexpr float kBack = 1.70158f;
// The in-out back curve squeezes each half into half the time, so it uses a
// larger constant to keep the same visible overshoot.
constexpr float kBackInOut = kBack * 1.525f;

float Pow4(float x) { return x * x * x * x; }
float Pow5(float x) { return x * x * x * x * x; }

// A new curve needs a row here and a higher count; a count above the rows leaves empty names that
// map to Linear.
constexpr std::array<std::pair<std::string_view, Ease>, 16> kNames{{
    {"linear", Ease::Linear},
    {"easeInSine", Ease::InSine},
    {"easeOutSine", Ease::OutSine},
    {"easeInOutSine", Ease::InOutSine},
    {"easeInQuart", Ease::InQuart},
    {"easeOutQuart", Ease::OutQuart},
    {"easeInOutQuart", Ease::InOutQuart},
    {"easeInQuint", Ease::InQuint},
    {"easeOutQuint", Ease::OutQuint},
    {"easeInOutQuint", Ease::InOutQuint},
    {"easeInCirc", Ease::InCirc},
    {"easeOutCirc", Ease::OutCirc},
    {"easeInOutCirc", Ease::InOutCirc},
    {"easeInBack", Ease::InBack},
    {"easeOutBack", Ease::OutBack},
    {"easeInOutBack", Ease::InOutBack},
}};

}  // namespace

float Evaluate(Ease ease, float t) {
  // Clamping also turns NaN into 0, so a broken duration cannot poison
  // positions downstream.
  if (!(t > 0.0f)) return 0.0f;
  // Past 1 the circular curves would take the root of a negative number.
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine:
      return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0f) / 2.0f;
    case Ease::InQuart:
      return Pow4(t);
    case Ease::OutQuart:
      return 1.0f - Pow4(1.0f - t);
    case Ease::InOutQuart:
      // The factor 8 is 2^4 / 2, so both halves meet at 0.5; t = 0.25 gives 0.03125 and t = 0.75
      // gives 0.96875.
      return t < 0.5f ? 8.0f * Pow4(t) : 1.0f - Pow4(-2.0f * t + 2.0f) / 2.0f;
    case Ease::InQuint:
      return Pow5(t);
    case Ease::OutQuint:
      return 1.0f - Pow5(1.0f - t);
    case Ease::InOutQuint:
      return t < 0.5f ? 16.0f * Pow5(t) : 1.0f - Pow5(-2.0f * t + 2.0f) / 2.0f;
    case Ease::InCirc:
      return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: {
      const float u = t - 1.0f;
      return std::sqrt(1.0f - u * u);
    }
    case Ease::InOutCirc: {
      if (t < 0.5f) {
        const float u = 2.0f * t;
        return (1.0f - std::sqrt(1.0f - u * u)) / 2.0f;
      }
      const float u = -2.0f * t + 2.0f;
      return (std::sqrt(1.0f - u * u) + 1.0f) / 2.0f;
    }
    case Ease::InBack:
      // Dips below zero before rising: t = 0.5 gives about -0.088.
      return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
      if (t < 0.5f) {
        const float u = 2.0f * t;
        return u * u * ((kBackInOut + 1.0f) * u - kBackInOut) / 2.0f;
      }
      // Here u runs from -1 to 0, so the result goes from 0.5 to 1.
      const float u = 2.0f * t - 2.0f;
      return (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f) / 2.0f;
    }
  }
  // Reached only by a value outside the enumerators, which then moves linearly.
  return t;
}

// The match is exact, including case.
std::optional<Ease> EaseFromName(std::string_view name) {
  for (const auto& [text, ease] : kNames) {
    if (text == name) return ease;
  }
  return std::nullopt;
}

std::string_view EaseName(Ease ease) {
  for (const auto& [text, value] : kNames) {
    if (value == ease) return text;
  }
  return "linear";
}

}  // namespace engine
