#include "engine/frame_loop.h"

#include <algorithm>
#include <thread>

#include "engine/application.h"
#include "engine/world.h"

namespace engine {

FrameLoop::FrameLoop()
    : FrameLoop([] { return Clock::now(); }, [](Clock::time_point t) { std::this_thread::sleep_until(t); }) {}

FrameLoop::FrameLoop(Now now, SleepUntil sleepUntil) : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

void FrameLoop::Run(World& world, const std::function<bool()>& beforeFrame, const std::function<void()>& afterFrame) {
  auto last = now_();
  while (!world.application().quitRequested()) {
    auto frameStart = now_();
    if (beforeFrame && !beforeFrame()) break;
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    world.Step(std::clamp(dt, 0.0f, maxStep));
    if (afterFrame) afterFrame();
    int fps = world.application().targetFrameRate();
    if (fps > 0) {
      auto next = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
      if (now_() < next) sleepUntil_(next);
    }
  }
}

}  // namespace engine
