#pragma once
// The frame contract, written once for every platform (engine/platform.h):
//   1. input.BeginFrame()       last frame's keys, typed text and ended touches go
//   2. platform.PollEvents()    this frame's events; taps hit the frame on screen
//   3. world.Step(dt)           components, routines, tweens, end of frame
//   4. platform.UpdateSound()
//   5. draw                     the world is laid out, the platform shows the
//                               list and the input keeps it for the next taps
// The desktop window runs it on the real clock; headless runs and screenshots
// with a fixed step. Clock and sleep can be replaced (tests).
#include <chrono>
#include <functional>

#include "engine/draw_list.h"
#include "engine/platform.h"
#include "engine/world.h"

namespace engine {

class FrameLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using SleepUntil = std::function<void(Clock::time_point)>;

  FrameLoop();
  FrameLoop(Now now, SleepUntil sleepUntil);

  // Longest step handed to the world on the real clock; a stall (debugger,
  // dragged window) does not become one giant jump.
  float maxStep = 0.1f;

  // One frame of `dt` seconds in the order above. False, with nothing
  // stepped or drawn, when the platform reports the program closed.
  bool Frame(World& world, Platform& platform, float dt);

  // Frames per second when the display does not say.
  static constexpr float kDefaultRefreshRate = 60;

  // Frames on the real clock at Application::targetFrameRate(), at most the
  // display's refresh rate (a frame nobody can see is heat), until the
  // platform closes, the application asks to quit or `maxFrames` frames have
  // run (negative: no limit). Returns the frames run.
  int Run(World& world, Platform& platform, int maxFrames = -1);
  // The same with a fixed step and no sleeping (headless runs, screenshots).
  int RunFixed(World& world, Platform& platform, float step, int maxFrames = -1);

  // The last frame drawn; its items point into the world as it was then.
  const DrawList& lastFrame() const { return frame_; }

 private:
  Now now_;
  SleepUntil sleepUntil_;
  DrawList frame_;
};

}  // namespace engine
