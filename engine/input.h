#pragma once
// Touch, pointer and key input as the game reads it, and the tap dispatch
// that turns a press and release into `World::Tap` on what lies under it.
// Each world owns one (`World::input()`), so a test's whole fixture is a world.
//
// The platform feeds it events in screen points (top-left origin, y down, the
// logical portrait size) in the order of the frame contract
// (engine/frame_loop.h): BeginFrame(), the frame's events, the world's step
// (components read touches, the back key and typed text), then the draw,
// whose list is handed back with FrameShown(). Taps and pointerOverUI() hit
// that list: what the player saw is what the player taps, pictures kept at
// their aspect ratio included, and a pointer move costs no layout.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"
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

// `BackTab` is Tab with Shift held.
enum class Key { Back, Backspace, Return, Space, Left, Right, Up, Down, Tab, BackTab };

class Input {
 public:
  // The mouse is a pointer but not a touch, as on a desktop build.
  static constexpr int kMouse = -1;

  explicit Input(World& world);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // --- read by components ---
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // Out of range reads as no touch.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }
  // The system back key (Escape on a desktop) went down in this frame, and no
  // layer has claimed it (see ClaimBackKey).
  bool backKeyDown() const { return GetKeyDown(Key::Back); }
  bool GetKeyDown(Key key) const;
  // A full-screen layer over the window (an ad) takes the back key while it
  // is up, as a phone gives it to the topmost activity: until `owner` is
  // destroyed nobody else reads the key, and the owner reads it through
  // BackKeyDownFor. The latest claim still standing holds.
  void ClaimBackKey(GameObject& owner);
  bool BackKeyDownFor(const GameObject& owner) const;
  // Text typed in this frame (UTF-8).
  const std::string& inputString() const { return typed_; }
  // An interface element that takes pointer hits lies under the mouse or a
  // touch in the frame on screen; world taps are not delivered there.
  bool pointerOverUI() const;
  Vec2 mousePosition() const { return mouse_; }

  // --- fed by the platform ---
  // The logical screen, the space of every event and of the draw list (and
  // of the interface layout, engine/layout.h). 720x1280 until set.
  void SetScreenSize(Vec2 size) { screen_ = size; }
  Vec2 screenSize() const { return screen_; }
  // Last frame's key presses, typed text, ended touches and pinch go.
  void BeginFrame();
  // `id` is a finger id, or kMouse.
  void PointerDown(int id, Vec2 screen);
  void PointerMove(int id, Vec2 screen);
  void PointerUp(int id, Vec2 screen);
  // A desktop pinch (ctrl + wheel): two touches about `center` whose spread
  // grows by `amount` points in this frame, as two fingers would.
  void Pinch(Vec2 center, float amount);
  void KeyDown(Key key);
  void TextTyped(std::string_view utf8);

  // The platform has shown `frame`; taps hit it until the next one. Only the
  // hit boxes are kept (the objects by weak reference): an object destroyed
  // or switched off since it was drawn takes no hits.
  void FrameShown(const DrawList& frame);

  // What a tap at `screen` reaches in the frame on screen: the topmost
  // interface element (the nearest button or toggle above the element hit,
  // else the element), or, when no interface element is there, the topmost
  // world tap box. `overInterface` tells which.
  GameObject* HitTest(Vec2 screen, bool* overInterface = nullptr) const;

  // The buttons and toggles a tap can reach in the frame on screen, each
  // with where it was drawn: a tap at the middle of one of its hit boxes,
  // on the screen, reaches it (nothing drawn over it there). Topmost first.
  struct Reachable {
    GameObject* object = nullptr;
    ScreenRect rect;
  };
  std::vector<Reachable> ReachableButtons() const;

 private:
  struct Press {
    std::weak_ptr<GameObject> target;
    bool cancelled = false;
  };
  struct HitBox {
    std::weak_ptr<GameObject> object;
    ScreenRect rect;
  };
  Touch* FindTouch(int id);
  // The owner of the newest claim on the back key still standing, if any.
  const GameObject* BackKeyOwner() const;
  bool OverUI(Vec2 p) const;

  World& world_;
  Vec2 screen_{720, 1280};
  std::vector<Touch> touches_;
  std::set<Key> keys_;
  std::vector<std::weak_ptr<GameObject>> backClaims_;
  std::string typed_;
  Vec2 mouse_{};
  bool mouseSeen_ = false;
  std::map<int, Press> presses_;
  std::vector<HitBox> interfaceHits_;  // topmost first
  std::vector<HitBox> worldHits_;      // topmost first
};

}  // namespace engine
