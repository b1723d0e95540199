/*
 * Pins down the easing curves from two sides: a table of hand-computed points fixes their absolute
 * values, while sweeps over a grid of t check relations such as mirroring, symmetry, steady rise
 * and overshoot. The relations alone would still hold for a wrong exponent, so the table is what
 * ties a curve to its formula. The tests share constant data only and can run in any order. Name
 * lookup is checked by a round trip plus a few literal spellings.
 */
#include "engine/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

// The sweeps below loop over this list, not over the enum, so a curve missing here skips the end
// point, clamping, monotonic and name checks without any failure.
constexpr Ease kAllEases[] = {
    Ease::Linear,    Ease::InSine,    Ease::OutSine,    Ease::InOutSine,
    Ease::InQuart,   Ease::OutQuart,  Ease::InOutQuart, Ease::InQuint,
    Ease::OutQuint,  Ease::InOutQuint, Ease::InCirc,    Ease::OutCirc,
    Ease::InOutCirc, Ease::InBack,    Ease::OutBack,    Ease::InOutBack,
};

// Absolute, not relative. Floats near 1 are about 1e-7 apart, so this leaves room for rounding in
// sin, cos and sqrt but not for a wrong constant.
constexpr float kTolerance = 1e-5f;

struct Sample {
  Ease ease;
  float t;
  float expected;
};

// Worked out by hand from the curve formulas (c = 1.70158, c2 = c * 1.525).
const Sample kSamples[] = {
    {Ease::Linear, 0.3f, 0.3f},
    {Ease::InSine, 0.5f, 0.29289322f},      // 1 - cos(pi/4)
    {Ease::OutSine, 0.5f, 0.70710678f},     // sin(pi/4)
    {Ease::InOutSine, 0.25f, 0.14644661f},  // (1 - cos(pi/4)) / 2
    {Ease::InOutSine, 0.5f, 0.5f},
    {Ease::InQuart, 0.5f, 0.0625f},
    {Ease::OutQuart, 0.5f, 0.9375f},
    {Ease::InOutQuart, 0.25f, 0.03125f},  // 8 * 0.25^4
    {Ease::InOutQuart, 0.5f, 0.5f},
    {Ease::InOutQuart, 0.75f, 0.96875f},  // 1 - 0.5^4 / 2
    {Ease::InQuint, 0.5f, 0.03125f},
    {Ease::OutQuint, 0.5f, 0.96875f},
    {Ease::InOutQuint, 0.25f, 0.015625f},  // 16 * 0.25^5
    {Ease::InOutQuint, 0.75f, 0.984375f},
    {Ease::InCirc, 0.5f, 0.13397460f},     // 1 - sqrt(0.75)
    {Ease::OutCirc, 0.5f, 0.86602540f},    // sqrt(0.75)
    {Ease::InOutCirc, 0.25f, 0.06698730f}, // (1 - sqrt(0.75)) / 2
    {Ease::InBack, 0.5f, -0.0876975f},     // (c+1)/8 - c/4
    {Ease::OutBack, 0.5f, 1.0876975f},     // 1 - (c+1)/8 + c/4
    {Ease::OutBack, 0.7f, 1.0801995f},     // 1 - 0.027 (c+1) + 0.09 c
    {Ease::InOutBack, 0.25f, -0.09968184f},  // 0.25 ((c2+1)/2 - c2) / 2
    {Ease::InOutBack, 0.5f, 0.5f},
    {Ease::InOutBack, 0.75f, 1.09968184f},
};

TEST(EasingTest, MatchesHandComputedSamples) {
  for (const Sample& s : kSamples) {
    // All rows share one expectation, so the trace is what tells which curve and t failed.
    SCOPED_TRACE(std::string(EaseName(s.ease)) + " at t=" + std::to_string(s.t));
    EXPECT_NEAR(Evaluate(s.ease, s.t), s.expected, kTolerance);
  }
}

TEST(EasingTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (Ease ease : kAllEases) {
    SCOPED_TRACE(EaseName(ease));
    EXPECT_NEAR(Evaluate(ease, 0.0f), 0.0f, kTolerance);
    EXPECT_NEAR(Evaluate(ease, 1.0f), 1.0f, kTolerance);
    // Just inside the ends the curve must already be close, or tweens jump
    // (the circular curves are vertical at one end, hence the tiny step).
    EXPECT_NEAR(Evaluate(ease, 1e-6f), 0.0f, 1e-2f);
    // In-circ is 1 - sqrt(1 - t^2), so a step of 1e-6 before the end leaves it about sqrt(2e-6) =
    // 0.0014 short of 1, within the 0.01 allowed. A step of 1e-4 would leave 0.014 and fail.
    EXPECT_NEAR(Evaluate(ease, 1.0f - 1e-6f), 1.0f, 1e-2f);
  }
}

TEST(EasingTest, InOutCurvesArePointSymmetricAroundTheMiddle) {
  const Ease inOut[] = {Ease::InOutSine, Ease::InOutQuart, Ease::InOutQuint,
                        Ease::InOutCirc, Ease::InOutBack};
  for (Ease ease : inOut) {
    SCOPED_TRACE(EaseName(ease));
    // Half the range is enough because each t is paired with 1 - t. At i = 50 the point is its own
    // partner, which forces the value 0.5 there. In-out back passes too, although it leaves the
    // unit range: -0.0997 + 1.0997 = 1.
    for (int i = 0; i <= 50; ++i) {
      const float t = static_cast<float>(i) / 100.0f;
      EXPECT_NEAR(Evaluate(ease, t) + Evaluate(ease, 1.0f - t), 1.0f, kTolerance) << "t=" << t;
    }
  }
}

TEST(EasingTest, OutCurvesMirrorTheirInCurves) {
  const std::pair<Ease, Ease> pairs[] = {{Ease::InSine, Ease::OutSine},
                                         {Ease::InQuart, Ease::OutQuart},
                                         {Ease::InQuint, Ease::OutQuint},
                                         {Ease::InCirc, Ease::OutCirc},
                                         {Ease::InBack, Ease::OutBack}};
  for (const auto& [in, out] : pairs) {
    SCOPED_TRACE(EaseName(out));
    for (int i = 0; i <= 100; ++i) {
      const float t = static_cast<float>(i) / 100.0f;
      // An out curve is its in curve turned half around: for quart at t = 0.5, 1 - 0.5^4 = 0.9375.
      EXPECT_NEAR(Evaluate(out, t), 1.0f - Evaluate(in, 1.0f - t), kTolerance) << "t=" << t;
    }
  }
}

TEST(EasingTest, CurvesWithoutOvershootRiseSteadilyWithinRange) {
  for (Ease ease : kAllEases) {
    // The back curves go below 0 or above 1 and turn around on the way, so neither check below can
    // hold for them.
    if (ease == Ease::InBack || ease == Ease::OutBack || ease == Ease::InOutBack) continue;
    SCOPED_TRACE(EaseName(ease));
    float previous = 0.0f;
    for (int i = 1; i <= 1000; ++i) {
      const float value = Evaluate(ease, static_cast<float>(i) / 1000.0f);
      // The slack absorbs rounding between neighbouring samples where a curve is nearly flat. As
      // previous starts at 0, the first step also checks that the curve does not set off
      // downwards.
      EXPECT_GE(value, previous - 1e-6f) << "step " << i;
      EXPECT_LE(value, 1.0f + 1e-6f);
      previous = value;
    }
  }
}

// Scans the curve finely and returns the largest value and where it occurs.
std::pair<float, float> Maximum(Ease ease) {
  // Starting at minus infinity lets the first sample win even for a curve that is nowhere
  // positive. The strict comparison below keeps the earliest t among equal maxima.
  float best = -std::numeric_limits<float>::infinity();
  float where = 0.0f;
  for (int i = 0; i <= 10000; ++i) {
    const float t = static_cast<float>(i) / 10000.0f;
    const float v = Evaluate(ease, t);
    if (v > best) {
      best = v;
      where = t;
    }
  }
  return {best, where};
}

TEST(EasingTest, BackCurvesOvershootByAboutTenPercent) {
  // Out-back peaks where its derivative vanishes: t = 1 - 2c / (3 (c + 1)) ~ 0.580,
  // at a value of ~1.1000.
  const auto [peak, at] = Maximum(Ease::OutBack);
  EXPECT_NEAR(peak, 1.10000f, 1e-4f);
  // The place gets a wider tolerance than the height: the curve is flat at its peak, so rounding
  // can move the winning sample by a few grid steps while the value hardly changes.
  EXPECT_NEAR(at, 0.5801f, 2e-3f);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);

  // In-back dips below zero by the same amount at t = 2c / (3 (c + 1)).
  EXPECT_NEAR(Evaluate(Ease::InBack, 0.419896f), -0.10000f, 1e-4f);

  // In-out back: the larger constant keeps the overshoot near 10 % too.
  const auto [inOutPeak, inOutAt] = Maximum(Ease::InOutBack);
  EXPECT_NEAR(inOutPeak, 1.0998f, 1e-3f);
  // The first half dips below zero, so the overshoot above 1 has to lie in the second.
  EXPECT_GT(inOutAt, 0.5f);
}

TEST(EasingTest, ProgressOutsideTheUnitRangeIsClamped) {
  for (Ease ease : kAllEases) {
    SCOPED_TRACE(EaseName(ease));
    // Exact equality on purpose: a finished tween must rest on its end value, not a rounding error
    // away from it.
    EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f);
    EXPECT_EQ(Evaluate(ease, 2.0f), 1.0f);
    // NaN compares false with everything, so a range check written as t < 0 or t > 1 lets it
    // through; it has to come out as the start of the curve.
    EXPECT_EQ(Evaluate(ease, std::numeric_limits<float>::quiet_NaN()), 0.0f);
  }
}

TEST(EasingTest, NamesRoundTripAndUnknownNamesAreRejected) {
  for (Ease ease : kAllEases) {
    const auto parsed = EaseFromName(EaseName(ease));
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(parsed.has_value()) << EaseName(ease);
    EXPECT_EQ(*parsed, ease);
  }
  // The round trip would still pass if a name changed in both directions at once; these literals
  // fix the spelling itself.
  EXPECT_EQ(EaseFromName("linear"), Ease::Linear);
  EXPECT_EQ(EaseFromName("easeOutBack"), Ease::OutBack);
  EXPECT_EQ(EaseFromName("easeInOutCirc"), Ease::InOutCirc);
  // Matching is exact: wrong case, a trailing space and a well-formed name of a curve that is not
  // offered all fail.
  for (const char* bad : {"", "Linear", "easeoutback", "easeOutBack ", "easeInElastic"}) {
    EXPECT_FALSE(EaseFromName(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace engine
