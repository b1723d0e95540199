#include "engine/frame_loop.h"

#include <gtest/gtest.h>

#include "engine/application.h"

namespace {

using namespace std::chrono_literals;

TEST(FrameLoop, StepsWithRealTimeAndSleepsOutTheFrame) {
  engine::World world;
  engine::FrameLoop::Clock::time_point t{};
  std::vector<engine::FrameLoop::Clock::time_point> sleeps;
  engine::FrameLoop loop([&] { return t; },
                         [&](engine::FrameLoop::Clock::time_point until) {
                           sleeps.push_back(until);
                           t = until;
                         });
  world.application().SetTargetFrameRate(50);  // 20 ms frames
  int frames = 0;
  std::vector<float> steps;
  loop.Run(
      world,
      [&] {
        if (frames == 4) return false;
        ++frames;
        return true;
      },
      [&] {
        steps.push_back(world.time().deltaTime);
        t += 5ms;  // the frame's own work
      });
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_FLOAT_EQ(steps[0], 0);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_NEAR(steps[i], 0.020f, 1e-6) << i;
  ASSERT_EQ(sleeps.size(), 4u);
  EXPECT_EQ(sleeps[1] - sleeps[0], 20ms);
}

TEST(FrameLoop, AStallIsCappedAtTheLongestStep) {
  engine::World world;
  engine::FrameLoop::Clock::time_point t{};
  engine::FrameLoop loop([&] { return t; }, [&](auto until) { t = until; });
  world.application().SetTargetFrameRate(0);  // no cap
  int frames = 0;
  loop.Run(
      world, [&] { return frames++ < 2; }, [&] { t += 3s; });
  EXPECT_FLOAT_EQ(world.time().deltaTime, loop.maxStep);
}

}  // namespace
