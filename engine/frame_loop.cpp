/*
 * Runs frames in a fixed order: events reach the input, the world steps, and the resulting draw
 * list is presented and then handed to the input for hit tests. Run measures time and paces itself
 * through the injected clock and sleep functions, while RunFixed uses neither.
 */
#include "engine/frame_loop.h"

#include <algorithm>
#include <thread>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/world.h"

namespace engine {

FrameLoop::FrameLoop()
    : FrameLoop([] { return Clock::now(); }, [](Clock::time_point t) { std::this_thread::sleep_until(t); }) {}

FrameLoop::FrameLoop(Now now, SleepUntil sleepUntil) : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

bool FrameLoop::Frame(World& world, Platform& platform, float dt) {
  Input& input = world.input();
  // Set before the step and the build, so both work with the same size.
  input.SetScreenSize(platform.screenSize());
  input.BeginFrame();
  if (!platform.PollEvents(input)) return false;
  world.Step(dt);
  platform.UpdateSound();
  frame_.Build(world, input.screenSize(),
               [&platform](const Sprite& s, Vec2& px) { return platform.SpriteSize(s, px); });
  platform.Present(frame_);
  input.FrameShown(frame_);
  return true;
}

int FrameLoop::Run(World& world, Platform& platform, int maxFrames) {
  auto last = now_();
  int frames = 0;
  while ((maxFrames < 0 || frames < maxFrames) && !world.application().quitRequested()) {
    auto frameStart = now_();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    // With the default maxStep, a stall of 2 s becomes a step of 0.1 s. The closing frame is not
    // counted.
    if (!Frame(world, platform, std::clamp(dt, 0.0f, maxStep))) break;
    ++frames;
    double fps = platform.displayRefreshRate() > 0 ? platform.displayRefreshRate() : kDefaultRefreshRate;
    if (int target = world.application().targetFrameRate(); target > 0) fps = std::min<double>(fps, target);
    // Counted from the frame's start, so its work is part of the interval: at 50 fps, 5 ms of work
    // leaves 15 ms to sleep.
    auto next = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    if (now_() < next) sleepUntil_(next);
  }
  return frames;
}

int FrameLoop::RunFixed(World& world, Platform& platform, float step, int maxFrames) {
  int frames = 0;
  while ((maxFrames < 0 || frames < maxFrames) && !world.application().quitRequested()) {
    if (!Frame(world, platform, step)) break;
    ++frames;
  }
  return frames;
}

}  // namespace engine
