/*
 * Turns platform events into per-frame touch, key and text state, and into taps on objects.
 * FrameShown stores the hit boxes of the drawn frame, topmost first, and HitTest searches them for
 * both ends of a press, so a tap needs the same target at down and up. BeginFrame must run before
 * a frame's events, because it clears what lasted one frame. Objects are held weakly and checked
 * again at each use, since they can vanish between frames.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics.h"
#include "engine/world.h"

namespace engine {
namespace {

// Synthetic fingers of the desktop pinch; real finger ids are small.
constexpr int kPinchA = 1 << 20, kPinchB = kPinchA + 1;

bool IsButtonLike(const GameObject& o) { return o.GetComponent<Button>() || o.GetComponent<Toggle>(); }

// Still there to be hit: alive, not on its way out, not switched off since it was drawn.
GameObject* Live(const std::weak_ptr<GameObject>& weak) {
  auto o = weak.lock();
  // An object that fails here is skipped by HitTest, so whatever was drawn beneath it can take the
  // hit.
  if (!o || o->IsDestroyed() || !o->activeInHierarchy()) return nullptr;
  return o.get();  // the world still holds it
}

}  // namespace

Input::Input(World& world) : world_(world) {}

Touch Input::GetTouch(int index) const {
  return index >= 0 && index < touchCount() ? touches_[static_cast<size_t>(index)] : Touch{};
}

Touch* Input::FindTouch(int id) {
  for (auto& t : touches_)
    if (t.fingerId == id) return &t;
  return nullptr;
}

bool Input::OverUI(Vec2 p) const {
  bool over = false;
  HitTest(p, &over);
  return over;
}

bool Input::pointerOverUI() const {
  // Before the first mouse event mouse_ is (0, 0), which would count as pointing at the top-left
  // corner.
  if (mouseSeen_ && OverUI(mouse_)) return true;
  for (const Touch& t : touches_)
    if (t.fingerId != kPinchA && t.fingerId != kPinchB && OverUI(t.position)) return true;
  return false;
}

void Input::BeginFrame() {
  keys_.clear();
  typed_.clear();
  // Ended touches go here and not in PointerUp, so components can see the Ended phase during one
  // step. Pinch fingers get no release event and must be dropped here.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled || t.fingerId == kPinchA ||
           t.fingerId == kPinchB;
  });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
}

void Input::PointerDown(int id, Vec2 p) {
  if (id == kMouse) {
    mouse_ = p;
    mouseSeen_ = true;
  } else {
    if (Touch* t = FindTouch(id)) {
      t->position = p;
      t->phase = TouchPhase::Began;
    } else {
      touches_.push_back({id, p, {}, TouchPhase::Began});
    }
    // A second finger means a pinch or a drag, not a tap.
    if (touches_.size() > 1) {
      for (auto& [other, press] : presses_) press.cancelled = true;
      // An entry without a target, so this finger's release is no tap either. Cancelled presses
      // stay so until their own release: lifting one of two fingers does not bring the other's tap
      // back.
      presses_[id] = {{}, true};
      return;
    }
  }
  Press press;
  if (auto* target = HitTest(p)) press.target = target->weak_from_this();
  presses_[id] = press;
}

void Input::PointerMove(int id, Vec2 p) {
  if (id == kMouse) {
    mouse_ = p;
    mouseSeen_ = true;
  } else if (Touch* t = FindTouch(id)) {
    // Several moves in one frame add up: 3 points and then 4 give a delta of 7.
    t->deltaPosition = t->deltaPosition + (p - t->position);
    t->position = p;
    // A touch that begins and moves in the same frame still reads as Began, so its start is not
    // missed.
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
  }
}

void Input::PointerUp(int id, Vec2 p) {
  if (id == kMouse) {
    mouse_ = p;
    mouseSeen_ = true;
  } else if (Touch* t = FindTouch(id)) {
    t->deltaPosition = t->deltaPosition + (p - t->position);
    t->position = p;
    t->phase = TouchPhase::Ended;
  }
  auto it = presses_.find(id);
  if (it == presses_.end()) return;
  Press press = it->second;
  presses_.erase(it);
  auto target = press.target.lock();
  if (press.cancelled || !target) return;
  // A tap is a press and a release on the same thing.
  if (HitTest(p) == target.get()) world_.Tap(target.get());
}

void Input::Pinch(Vec2 center, float amount) {
  // The two fingers end `spread` apart and started `spread - amount` apart.
  float spread = std::max(200.0f, std::abs(amount) + 100.0f);
  float half = spread / 2, moved = amount / 2;
  std::erase_if(touches_, [](const Touch& t) { return t.fingerId == kPinchA || t.fingerId == kPinchB; });
  touches_.push_back({kPinchA, {center.x - half, center.y}, {-moved, 0}, TouchPhase::Moved});
  touches_.push_back({kPinchB, {center.x + half, center.y}, {moved, 0}, TouchPhase::Moved});
}

void Input::KeyDown(Key key) { keys_.insert(key); }

bool Input::GetKeyDown(Key key) const {
  // While a claim stands this is false for the owner as well, which has to ask BackKeyDownFor.
  if (key == Key::Back && BackKeyOwner()) return false;
  return keys_.count(key) > 0;
}

void Input::ClaimBackKey(GameObject& owner) {
  // Dropping dead claims here keeps the list from growing with each layer that has come and gone.
  std::erase_if(backClaims_, [](const std::weak_ptr<GameObject>& claim) {
    auto o = claim.lock();
    return !o || o->IsDestroyed();
  });
  backClaims_.push_back(owner.shared_from_this());
}

const GameObject* Input::BackKeyOwner() const {
  // Newest first, so when the top layer is destroyed the claim before it holds the key again. An
  // owner that is merely switched off keeps its claim.
  for (auto it = backClaims_.rbegin(); it != backClaims_.rend(); ++it) {
    auto o = it->lock();
    if (o && !o->IsDestroyed()) return o.get();
  }
  return nullptr;
}

bool Input::BackKeyDownFor(const GameObject& owner) const {
  return keys_.count(Key::Back) > 0 && BackKeyOwner() == &owner;
}
void Input::TextTyped(std::string_view utf8) { typed_ += utf8; }

void Input::FrameShown(const DrawList& frame) {
  interfaceHits_.clear();
  worldHits_.clear();
  // Walked backwards because later items are drawn over earlier ones, which puts the topmost box
  // first.
  for (auto it = frame.items.rbegin(); it != frame.items.rend(); ++it)
    if (it->interface && it->raycastTarget && it->object)
      interfaceHits_.push_back({it->object->weak_from_this(), it->rect});
  // Highest sorting order on top; later in the hierarchy on top among equals.
  std::vector<const ColliderBox*> boxes;
  boxes.reserve(frame.colliders.size());
  for (const auto& c : frame.colliders) boxes.push_back(&c);
  std::stable_sort(boxes.begin(), boxes.end(), [](const ColliderBox* a, const ColliderBox* b) {
    return a->sortingOrder != b->sortingOrder ? a->sortingOrder > b->sortingOrder : a->order > b->order;
  });
  for (const ColliderBox* c : boxes) worldHits_.push_back({c->object->weak_from_this(), c->rect});
}

GameObject* Input::HitTest(Vec2 screen, bool* overInterface) const {
  for (const HitBox& h : interfaceHits_) {
    if (!h.rect.Contains(screen)) continue;
    GameObject* hit = Live(h.object);
    if (!hit) continue;
    if (overInterface) *overInterface = true;
    // A hit on a button's label climbs to the button. An element with no button above it is
    // returned itself, and so still shields the world behind it.
    for (GameObject* o = hit; o; o = o->parent())
      if (IsButtonLike(*o)) return o;
    return hit;
  }
  if (overInterface) *overInterface = false;
  for (const HitBox& h : worldHits_)
    if (h.rect.Contains(screen))
      if (GameObject* hit = Live(h.object)) return hit;
  return nullptr;
}

std::vector<Input::Reachable> Input::ReachableButtons() const {
  std::vector<Reachable> out;
  for (const HitBox& h : interfaceHits_) {
    GameObject* button = Live(h.object);
    while (button && !IsButtonLike(*button)) button = button->parent();
    // Off the screen (a bar slid away) is out of reach.
    const Vec2 middle = h.rect.center();
    if (middle.x < 0 || middle.y < 0 || middle.x > screen_.x || middle.y > screen_.y) continue;
    if (!button || HitTest(middle) != button) continue;
    // A button can own several hit boxes, such as its picture and its label; it is listed once,
    // with the first box that reaches it.
    auto known = std::find_if(out.begin(), out.end(), [&](const Reachable& r) { return r.object == button; });
    if (known == out.end()) out.push_back({button, h.rect});
  }
  return out;
}

}  // namespace engine
