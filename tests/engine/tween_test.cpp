#include <gtest/gtest.h>

#include "engine/graphics.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

using engine::Ease;
using engine::Vec3;

struct TimingCase {
  const char* name;
  float delay;
  int pingPong;  // -1: none
  // Expected local x after each 0.25 s frame, for a linear 0 -> 1 over 0.5 s.
  std::vector<float> xs;
  int completeAtFrame;  // 1-based, 0: not within the frames
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class TweenTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TweenTiming, FollowsDelayAndLoops) {
  const auto& c = GetParam();
  engine::World world;
  auto* o = world.CreateObject("o");
  int started = 0, completedAt = 0, frame = 0;
  auto t = engine::tween::MoveLocalX(o, 1, 0.5f).SetDelay(c.delay).OnStart([&] { ++started; }).OnComplete([&] {
    completedAt = frame;
  });
  if (c.pingPong >= 0) t.SetLoopPingPong(c.pingPong);
  for (float expected : c.xs) {
    ++frame;
    world.Step(0.25f);
    EXPECT_NEAR(o->transform.localPosition.x, expected, 1e-5) << c.name << " frame " << frame;
  }
  EXPECT_EQ(completedAt, c.completeAtFrame) << c.name;
  EXPECT_EQ(started, 1) << c.name;
  EXPECT_EQ(engine::tween::IsTweening(o), c.completeAtFrame == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TweenTiming,
    ::testing::Values(TimingCase{"plain", 0, -1, {0.5f, 1, 1}, 2},
                      TimingCase{"delayed", 0.5f, -1, {0, 0, 0.5f, 1, 1}, 4},
                      // Out and back twice: four legs of 0.5 s.
                      TimingCase{"pingpong2", 0, 2, {0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0}, 8},
                      TimingCase{"pingpong-forever", 0, 0, {0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f}, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(Tween, EasingShapesTheProgress) {
  engine::World world;
  auto* o = world.CreateObject("o");
  engine::tween::MoveLocalY(o, 1, 1).SetEase(Ease::InOutQuart);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.03125f, 1e-5);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.5f, 1e-5);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.96875f, 1e-5);
}

TEST(Tween, MovesInWorldSpaceUnderAScaledParent) {
  engine::World world;
  auto* parent = world.CreateObject("p");
  parent->transform.localPosition = {10, 0, 0};
  parent->transform.localScale = {2, 2, 1};
  auto* o = world.CreateObject("o", parent);
  engine::tween::Move(o, Vec3{14, 4, 0}, 0.1f);
  world.Step(0.1f);
  EXPECT_EQ(o->position(), (Vec3{14, 4, 0}));
  EXPECT_EQ(o->transform.localPosition, (Vec3{2, 2, 0}));
}

TEST(Tween, FadesOnlyTheObjectsOwnGraphic) {
  engine::World world;
  auto* o = world.CreateObject("o");
  auto* child = world.CreateObject("c", o);
  auto* own = o->AddComponent<engine::Image>();
  auto* childImage = child->AddComponent<engine::Image>();
  engine::tween::Alpha(o, 0, 0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(own->color.a, 0.5f, 1e-5);
  world.Step(0.1f);
  EXPECT_NEAR(own->color.a, 0, 1e-5);
  EXPECT_EQ(childImage->color.a, 1);
}

TEST(Tween, ScaleRotateAndAnchoredY) {
  engine::World world;
  auto* o = world.CreateObject("o");
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->anchoredPosition = {5, -100};
  engine::tween::Scale(o, Vec3{2, 2, 2}, 0.2f);
  engine::tween::RotateAround(o, Vec3{0, 1, 0}, 180, 0.2f);
  engine::tween::MoveAnchoredY(rect, 100, 0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(o->transform.localScale.x, 1.5f, 1e-5);
  EXPECT_NEAR(o->transform.localEulerAngles.y, 90, 1e-4);
  EXPECT_NEAR(rect->anchoredPosition.y, 0, 1e-4);
  EXPECT_EQ(rect->anchoredPosition.x, 5);
  world.Step(0.1f);
  EXPECT_FALSE(engine::tween::IsTweening(o));
  EXPECT_NEAR(o->transform.localEulerAngles.y, 180, 1e-4);
}

TEST(Tween, OvershootOfOutBackIsVisible) {
  engine::World world;
  auto* o = world.CreateObject("o");
  engine::tween::MoveLocalX(o, 1, 1).SetEase(Ease::OutBack);
  float peak = 0;
  for (int i = 0; i < 10; ++i) {
    world.Step(0.1f);
    peak = std::max(peak, o->transform.localPosition.x);
  }
  EXPECT_GT(peak, 1.05f);
  EXPECT_NEAR(o->transform.localPosition.x, 1, 1e-5);
}

TEST(Tween, DestroyingTheObjectEndsItsTweensWithoutCompletion) {
  engine::World world;
  auto* o = world.CreateObject("o");
  bool completed = false;
  engine::tween::MoveLocalX(o, 1, 1).OnComplete([&] { completed = true; });
  world.Destroy(o);
  world.RunFrames(100, 0.1f);
  EXPECT_FALSE(completed);
  EXPECT_EQ(world.tweens().size(), 0u);
}

TEST(Tween, CompletionMayStartTheNextTween) {
  engine::World world;
  auto* o = world.CreateObject("o");
  engine::tween::MoveLocalX(o, 1, 0.1f).OnComplete([o] { engine::tween::MoveLocalX(o, 0, 0.1f); });
  world.Step(0.1f);
  EXPECT_TRUE(engine::tween::IsTweening(o));
  world.Step(0.1f);
  EXPECT_NEAR(o->transform.localPosition.x, 0, 1e-5);
}

}  // namespace
