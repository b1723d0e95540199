#include "engine/input.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/world.h"

namespace engine {
namespace {

// Synthetic fingers of the desktop pinch; real finger ids are small.
constexpr int kPinchA = 1 << 20, kPinchB = kPinchA + 1;

struct Press {
  std::weak_ptr<GameObject> target;
  bool cancelled = false;
};

struct State {
  Vec2 screen{720, 1280};
  std::vector<Touch> touches;
  std::set<Key> keys;
  std::string typed;
  Vec2 mouse{};
  bool mouseOverUI = false;
  std::map<int, bool> overUI;  // per finger
  std::map<int, Press> presses;
};

State& S() {
  static State state;
  return state;
}

Touch* FindTouch(int id) {
  for (auto& t : S().touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

bool IsButtonLike(const GameObject& o) { return o.GetComponent<Button>() || o.GetComponent<Toggle>(); }

bool OverUI(Vec2 p) {
  auto* world = World::CurrentOrNull();
  bool over = false;
  if (world) Input::HitTest(*world, p, &over);
  return over;
}

void TrackHover(int id, Vec2 p) {
  if (id == Input::kMouse) {
    S().mouse = p;
    S().mouseOverUI = OverUI(p);
  } else {
    S().overUI[id] = OverUI(p);
  }
}

}  // namespace

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  auto& t = S().touches;
  return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : Touch{};
}

const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::GetKeyDown(Key key) { return S().keys.count(key) > 0; }
const std::string& Input::inputString() { return S().typed; }

bool Input::pointerOverUI() {
  if (S().mouseOverUI) return true;
  for (auto& [id, over] : S().overUI)
    if (over) return true;
  return false;
}

Vec2 Input::mousePosition() { return S().mouse; }
void Input::SetScreenSize(Vec2 size) { S().screen = size; }
Vec2 Input::screenSize() { return S().screen; }

void Input::BeginFrame() {
  auto& s = S();
  s.keys.clear();
  s.typed.clear();
  std::erase_if(s.touches, [&](const Touch& t) {
    bool gone = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled || t.fingerId == kPinchA ||
                t.fingerId == kPinchB;
    if (gone) s.overUI.erase(t.fingerId);
    return gone;
  });
  for (auto& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
}

void Input::PointerDown(int id, Vec2 p) {
  auto& s = S();
  if (id != kMouse) {
    if (Touch* t = FindTouch(id)) {
      t->position = p;
      t->phase = TouchPhase::Began;
    } else {
      s.touches.push_back({id, p, {}, TouchPhase::Began});
    }
    // A second finger means a pinch or a drag, not a tap.
    bool several = s.touches.size() > 1;
    for (auto& [other, press] : s.presses)
      if (several) press.cancelled = true;
    if (several) {
      s.presses[id] = {{}, true};
      TrackHover(id, p);
      return;
    }
  }
  TrackHover(id, p);
  Press press;
  if (auto* world = World::CurrentOrNull())
    if (auto* target = HitTest(*world, p)) press.target = target->weak_from_this();
  s.presses[id] = press;
}

void Input::PointerMove(int id, Vec2 p) {
  if (id != kMouse) {
    if (Touch* t = FindTouch(id)) {
      t->deltaPosition = t->deltaPosition + (p - t->position);
      t->position = p;
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
    }
  }
  TrackHover(id, p);
}

void Input::PointerUp(int id, Vec2 p) {
  auto& s = S();
  if (id != kMouse) {
    if (Touch* t = FindTouch(id)) {
      t->deltaPosition = t->deltaPosition + (p - t->position);
      t->position = p;
      t->phase = TouchPhase::Ended;
    }
  }
  TrackHover(id, p);
  auto it = s.presses.find(id);
  if (it == s.presses.end()) return;
  Press press = it->second;
  s.presses.erase(it);
  auto* world = World::CurrentOrNull();
  auto target = press.target.lock();
  if (press.cancelled || !world || !target) return;
  // A tap is a press and a release on the same thing.
  if (HitTest(*world, p) == target.get()) world->Tap(target.get());
}

void Input::Pinch(Vec2 center, float amount) {
  auto& s = S();
  // The two fingers end `spread` apart and started `spread - amount` apart.
  float spread = std::max(200.0f, std::abs(amount) + 100.0f);
  float half = spread / 2, moved = amount / 2;
  std::erase_if(s.touches, [](const Touch& t) { return t.fingerId == kPinchA || t.fingerId == kPinchB; });
  s.touches.push_back({kPinchA, {center.x - half, center.y}, {-moved, 0}, TouchPhase::Moved});
  s.touches.push_back({kPinchB, {center.x + half, center.y}, {moved, 0}, TouchPhase::Moved});
}

void Input::KeyDown(Key key) { S().keys.insert(key); }
void Input::TextTyped(std::string_view utf8) { S().typed += utf8; }
void Input::Reset() { S() = State{}; }

GameObject* Input::HitTest(const World& world, Vec2 screen, bool* overInterface) {
  DrawList list;
  list.Build(world, S().screen);
  if (GameObject* hit = list.InterfaceAt(screen)) {
    if (overInterface) *overInterface = true;
    for (GameObject* o = hit; o; o = o->parent())
      if (IsButtonLike(*o)) return o;
    return hit;
  }
  if (overInterface) *overInterface = false;
  return list.ColliderAt(screen);
}

}  // namespace engine
