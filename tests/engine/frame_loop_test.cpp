#include "engine/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/input.h"

namespace {

using namespace std::chrono_literals;

// A headless platform that writes down what the loop asks of it.
class RecordingPlatform : public engine::HeadlessPlatform {
 public:
  explicit RecordingPlatform(std::vector<std::string>& log) : log_(log) {}
  std::function<void()> onPresent;
  bool PollEvents(engine::Input& input) override {
    log_.push_back("poll");
    return HeadlessPlatform::PollEvents(input);
  }
  void UpdateSound() override { log_.push_back("sound"); }
  void Present(const engine::DrawList& frame) override {
    log_.push_back("present " + std::to_string(frame.items.size()));
    HeadlessPlatform::Present(frame);
    if (onPresent) onPresent();
  }

 private:
  std::vector<std::string>& log_;
};

// Writes down its updates and the input it sees in them.
class InputLogger : public engine::Component {
 public:
  std::vector<std::string>* log = nullptr;
  void Update() override {
    const engine::Input& in = world().input();
    log->push_back(std::string("update") + (in.backKeyDown() ? " back" : "") +
                   (in.inputString().empty() ? "" : " typed " + in.inputString()));
  }
};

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
  std::vector<std::string> log;
  RecordingPlatform platform(log);
  std::vector<float> steps;
  platform.onPresent = [&] {
    steps.push_back(world.time().deltaTime);
    t += 5ms;  // the frame's own work
  };
  EXPECT_EQ(loop.Run(world, platform, 4), 4);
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
  std::vector<std::string> log;
  RecordingPlatform platform(log);
  platform.onPresent = [&] { t += 3s; };
  loop.Run(world, platform, 2);
    EXPECT_FLOAT_EQ(world.time().deltaTime, loop.maxStep);
}

// Both loops run the one frame order: begin the input frame, feed the
// events, step, update the sound, draw; keys and typed text last one frame.
TEST(FrameLoop, EveryLoopRunsFramesInTheOneOrder) {
  struct Runner {
    const char* name;
    std::function<int(engine::FrameLoop&, engine::World&, engine::Platform&)> run;
  };
  const Runner runners[] = {
      {"real clock", [](engine::FrameLoop& l, engine::World& w, engine::Platform& p) { return l.Run(w, p, 3); }},
      {"fixed step",
       [](engine::FrameLoop& l, engine::World& w, engine::Platform& p) { return l.RunFixed(w, p, 0.02f, 3); }},
  };
  for (const Runner& r : runners) {
    SCOPED_TRACE(r.name);
    engine::World world;
    std::vector<std::string> log;
    world.CreateObject("logger")->AddComponent<InputLogger>([&](InputLogger& l) { l.log = &log; });
    auto* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    world.CreateObject("panel", canvas)->AddComponent<engine::Image>();
    RecordingPlatform platform(log);
    platform.QueueEvents([](engine::Input& in) {
      in.KeyDown(engine::Key::Back);
      in.TextTyped("ab");
    });
    world.application().SetTargetFrameRate(0);
    engine::FrameLoop loop([] { return engine::FrameLoop::Clock::time_point{}; }, [](auto) {});
    EXPECT_EQ(r.run(loop, world, platform), 3);
        const std::vector<std::string> expected = {
        "poll", "update back typed ab", "sound", "present 1",  //
        "poll", "update",               "sound", "present 1",  //
        "poll", "update",               "sound", "present 1",
    };
    EXPECT_EQ(log, expected);
  }
}

// The headless program's frames are the window's frames: taps queued for a
// frame hit what the previous frame showed, and reach the button.
TEST(FrameLoop, HeadlessTapsHitThePreviousFrame) {
  engine::World world;
  auto* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* button = world.CreateObject("button", canvas);
  button->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {200, 100}; });
  button->AddComponent<engine::Image>();
  int clicks = 0;
  button->AddComponent<engine::Button>()->onClick.Add(&world, "count", [&] { ++clicks; });
  auto tap = [](engine::Input& in) {
    in.PointerDown(0, {360, 640});
    in.PointerUp(0, {360, 640});
  };
  engine::HeadlessPlatform platform;
  engine::FrameLoop loop;
  platform.QueueEvents(tap);  // before anything was shown: nothing to hit
  loop.RunFixed(world, platform, 1.0f / 60, 1);
  EXPECT_EQ(clicks, 0);
  platform.QueueEvents(tap);
  loop.RunFixed(world, platform, 1.0f / 60, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(platform.framesShown(), 2);
  EXPECT_EQ(world.input().touchCount(), 1) << "the ended touch is seen in its own frame";
  loop.RunFixed(world, platform, 1.0f / 60, 1);
  EXPECT_EQ(world.input().touchCount(), 0) << "and is gone the next";

  // A closed platform ends the run before the frame is stepped.
  auto frames = world.time().frameCount;
  platform.Close();
  EXPECT_EQ(loop.RunFixed(world, platform, 1.0f / 60, 5), 0);
  EXPECT_EQ(world.time().frameCount, frames);
}

}  // namespace

namespace {

// A display that says how fast it shows frames.
class DisplayPlatform : public engine::HeadlessPlatform {
 public:
  explicit DisplayPlatform(float refresh) : refresh_(refresh) {}
  float displayRefreshRate() const override { return refresh_; }

 private:
  float refresh_;
};

// The game asks for 300 frames a second; a window never runs faster than its
// display shows them, and 60 a second when the display does not say.
TEST(FrameLoop, RealClockFramesNeverOutrunTheDisplay) {
  struct Case {
    float refresh;
    int target;
    std::chrono::microseconds period;
  };
  const Case cases[] = {
      {60, 300, 16667us}, {144, 300, 6944us}, {0, 300, 16667us}, {60, 30, 33333us}, {75, 0, 13333us},
  };
  for (const Case& c : cases) {
    engine::World world;
    world.application().SetTargetFrameRate(c.target);
    engine::FrameLoop::Clock::time_point t{};
    std::vector<engine::FrameLoop::Clock::time_point> sleeps;
    engine::FrameLoop loop([&] { return t; },
                           [&](engine::FrameLoop::Clock::time_point until) {
                             sleeps.push_back(until);
                             t = until;
                           });
    DisplayPlatform platform(c.refresh);
    loop.Run(world, platform, 3);
    ASSERT_EQ(sleeps.size(), 3u) << c.refresh << " Hz";
    const auto period = std::chrono::duration_cast<std::chrono::microseconds>(sleeps[1] - sleeps[0]);
    EXPECT_NEAR(period.count(), c.period.count(), 1) << c.refresh << " Hz, target " << c.target;
  }
}

}  // namespace
