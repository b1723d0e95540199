#pragma once
// What a platform provides so the frame loop (engine/frame_loop.h) can run
// the world on it. A new backend starts from this list:
//  - screenSize(): the logical screen in points (top-left origin, y down),
//    the space of every pointer event and of the draw list
//  - PollEvents(input): the events that arrived since the last frame, fed to
//    the world's input; false once the player has closed the program
//  - UpdateSound(): after the world's step (music streams, ended sounds)
//  - SpriteSize(): a picture's pixel size when the platform has it; pictures
//    kept at their aspect ratio are drawn and tapped at that shape
//  - Present(frame): shows the frame; it may leave the screen as it is when
//    the frame is the one already shown, or while nothing is visible
//  - displayRefreshRate(): frames per second the display shows, 0 if unknown;
//    the real-clock loop never runs faster
// HeadlessPlatform below is the one without a window; app/sdl2_platform.h is
// the desktop one.
#include <functional>
#include <vector>

#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/math.h"

namespace engine {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Vec2 screenSize() const = 0;
  virtual bool PollEvents(Input& input) = 0;
  virtual void UpdateSound() {}
  virtual bool SpriteSize(const Sprite&, Vec2& /*pixels*/) { return false; }
  virtual void Present(const DrawList& frame) = 0;
  virtual float displayRefreshRate() const { return 0; }
};

// No window, no sound, no pictures: every frame is still laid out and
// "shown", so taps hit what a screen would show. Events queued by tests or
// automation are fed at the next frame's PollEvents, in the order queued.
class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(Vec2 screen = {720, 1280}) : screen_(screen) {}

  using Events = std::function<void(Input&)>;
  void QueueEvents(Events events) { queued_.push_back(std::move(events)); }
  // The next PollEvents reports the program closed.
  void Close() { closed_ = true; }
  int framesShown() const { return framesShown_; }

  Vec2 screenSize() const override { return screen_; }
  bool PollEvents(Input& input) override {
    auto events = std::move(queued_);
    queued_.clear();
    for (auto& e : events) e(input);
    return !closed_;
  }
  void Present(const DrawList&) override { ++framesShown_; }

 private:
  Vec2 screen_;
  std::vector<Events> queued_;
  bool closed_ = false;
  int framesShown_ = 0;
};

}  // namespace engine
