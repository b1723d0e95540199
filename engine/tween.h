#pragma once
// Tweens: move, scale, fade, rotate and move-anchored-y over a time with an
// easing curve, a delay, ping-pong loops and start/completion callbacks.
//   tween::Move(obj, {0, 2, 0}, 0.3f).SetEase(Ease::OutBack).OnComplete(...);
// Tweens die with their object; callbacks run on the main thread during the
// world's frame, after updates and routines.
#include <functional>
#include <memory>
#include <vector>

#include "engine/easing.h"
#include "engine/fwd.h"
#include "engine/math.h"

namespace engine {

// Handle returned by every tween call; setters chain.
class Tween {
 public:
  Tween() = default;
  Tween(TweenSystem* system, int id) : system_(system), id_(id) {}
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // Out and back `count` times (count <= 0: forever).
  Tween& SetLoopPingPong(int count);
  Tween& SetIgnoreTimeScale(bool ignore);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);
  int id() const { return id_; }
  bool IsRunning() const;

 private:
  TweenSystem* system_ = nullptr;
  int id_ = 0;
};

class TweenSystem {
 public:
  TweenSystem();
  ~TweenSystem();


  int Add(detail::TweenState state);
  detail::TweenState* Find(int id);
  void Cancel(int id);
  void CancelObject(GameObject* object);
  // Ends the tweens of every destroyed object in one pass (the world calls it
  // once per batch of destruction).
  void CancelDestroyedObjects();
  void Update(float dt, float unscaledDt);
  size_t size() const { return live_; }

 private:
  void Apply(detail::TweenState& s, float progress);
  void Start(detail::TweenState& s);
  std::vector<std::unique_ptr<detail::TweenState>> tweens_;
  int nextId_ = 1;
  size_t live_ = 0;
};

namespace tween {
Tween Move(GameObject* object, Vec3 to, float time);
Tween MoveLocal(GameObject* object, Vec3 to, float time);
Tween MoveX(GameObject* object, float to, float time);
Tween MoveY(GameObject* object, float to, float time);
Tween MoveZ(GameObject* object, float to, float time);
Tween MoveLocalX(GameObject* object, float to, float time);
Tween MoveLocalY(GameObject* object, float to, float time);
Tween MoveLocalZ(GameObject* object, float to, float time);
Tween Scale(GameObject* object, Vec3 to, float time);
// Fades the object's own graphic (not its children's).
Tween Alpha(GameObject* object, float to, float time);
// Turns the object by `degrees` about `axis` (local euler angles).
Tween RotateAround(GameObject* object, Vec3 axis, float degrees, float time);
// Moves an interface rectangle's anchored y.
Tween MoveAnchoredY(RectTransform* rect, float to, float time);
bool IsTweening(const GameObject* object);
void Cancel(GameObject* object);
}  // namespace tween

}  // namespace engine
