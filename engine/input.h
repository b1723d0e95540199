#pragma once
// Touch, pointer and key input as the game reads it, and the tap dispatch
// that turns a press and release into `World::Tap` on what lies under it.
// The platform backend feeds it events in screen points (top-left origin,
// the logical portrait size); tests feed it the same way without a window.
//
// A frame: the backend calls BeginFrame(), feeds the frame's events, then
// steps the world; components read touches, the back key and typed text
// during that step.
#include <string>
#include <string_view>
#include <vector>

#include "engine/fwd.h"
#include "engine/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{};       // screen points
  Vec2 deltaPosition{};  // movement since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Back, Backspace, Return, Space, Left, Right, Up, Down };

class Input {
 public:
  // The mouse is a pointer but not a touch, as on a desktop build.
  static constexpr int kMouse = -1;

  // --- read by components ---
  static int touchCount();
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();
  // The system back key (Escape on a desktop) went down in this frame.
  static bool backKeyDown() { return GetKeyDown(Key::Back); }
  static bool GetKeyDown(Key key);
  // Text typed in this frame (UTF-8).
  static const std::string& inputString();
  // An interface element that takes pointer hits lies under the mouse or a
  // touch; world taps are not delivered there.
  static bool pointerOverUI();
  static Vec2 mousePosition();

  // --- fed by the platform ---
  static void SetScreenSize(Vec2 size);
  static Vec2 screenSize();
  static void BeginFrame();
  // `id` is a finger id, or kMouse.
  static void PointerDown(int id, Vec2 screen);
  static void PointerMove(int id, Vec2 screen);
  static void PointerUp(int id, Vec2 screen);
  // A desktop pinch (ctrl + wheel): two touches about `center` whose spread
  // grows by `amount` points in this frame, as two fingers would.
  static void Pinch(Vec2 center, float amount);
  static void KeyDown(Key key);
  static void TextTyped(std::string_view utf8);
  // Back to no touches, no keys and a 720x1280 screen (tests).
  static void Reset();

  // What a tap at `screen` would reach in `world`: the topmost interface
  // element (the nearest button or toggle above the element hit, else the
  // element), or, when no interface element is there, the topmost world tap
  // box. `overInterface` tells which.
  static GameObject* HitTest(const World& world, Vec2 screen, bool* overInterface = nullptr);
};

}  // namespace engine
