#pragma once
// The real-clock frame loop: steps the world with the time that really passed
// and sleeps out the rest of each frame so the target frame rate is honoured.
// Clock and sleep can be replaced (tests).
#include <chrono>
#include <functional>

#include "engine/world.h"

namespace engine {

class FrameLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using SleepUntil = std::function<void(Clock::time_point)>;

  FrameLoop();
  FrameLoop(Now now, SleepUntil sleepUntil);

  // Longest step handed to the world; a stall (debugger, dragged window) does
  // not become one giant jump.
  float maxStep = 0.1f;

  // Runs until `beforeFrame` returns false or the application asks to quit.
  // `beforeFrame` polls input; `afterFrame` presents the frame.
  void Run(World& world, const std::function<bool()>& beforeFrame, const std::function<void()>& afterFrame);

 private:
  Now now_;
  SleepUntil sleepUntil_;
};

}  // namespace engine
