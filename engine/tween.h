#pragma once
// Tweens: move, scale, fade, rotate and move-anchored-y over a time with an
// easing curve, a delay, ping-pong loops and start/completion callbacks.
//   tween::Move(obj, {0, 2, 0}, 0.3f).SetEase(Ease::OutBack).OnComplete(...);
// Tweens die with their object; callbacks run on the main thread during the
// world's frame, after updates and routines.
//
// Timing: a tween's clock starts when it is made. It first advances in the
// first frame that begins after that, wherever it was made (before a frame,
// from a tap, in Start or Update, in a routine, a delayed call or another
// tween's callback), so a 1 s tween made at frame k completes at frame k + 60
// at 60 fps. Time is summed in double precision.
//
// Each frame's pass advances every tween first and then runs the completions
// of the tweens that finished, in the order the tweens were made: a completion
// sees every tween of that frame already advanced.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/easing.h"
#include "engine/fwd.h"
#include "engine/math.h"

namespace engine {

// Handle returned by every tween call; setters chain. A handle to a tween that
// has ended (or was never made) does nothing.
class Tween {
 public:
  Tween() = default;
  Tween(TweenSystem* system, int id) : system_(system), id_(id) {}
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // Out and back `count` times (count <= 0: forever).
  Tween& SetLoopPingPong(int count);
  Tween& SetIgnoreTimeScale(bool ignore);
  // When this tween starts (after its delay) it ends, without their
  // completions, the other tweens of its object that drive the same value
  // (position axes, scale, alpha, rotation, anchored y).
  Tween& SetOverwrite(bool overwrite = true);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);
  // Ends the tween now. With `complete` it first jumps to its end value (a
  // ping-pong ends where it began) and runs its start and completion
  // callbacks as finishing would; without, it stops where it is, silently.
  void Kill(bool complete = false);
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
  void Cancel(int id) { Kill(id, false); }
  void Kill(int id, bool complete);
  void CancelObject(GameObject* object);
  // Ends the tweens of every destroyed object in one pass (the world calls it
  // once per batch of destruction).
  void CancelDestroyedObjects();
  // One pass of frame `frame` (the world's frame count during the step).
  void Update(float dt, float unscaledDt, std::uint64_t frame);
  size_t size() const { return live_; }

 private:
  void Apply(detail::TweenState& s, float progress);
  void Start(detail::TweenState& s);
  void Retire(detail::TweenState& s);
  void Drop(detail::TweenState& s);
  void KillOverwritten(const detail::TweenState& s);
  static bool TargetGone(const detail::TweenState& s);
  std::vector<std::unique_ptr<detail::TweenState>> tweens_;
  // Tweens that finished in this pass (indices into tweens_), with their
  // objects, which a completion may destroy before the next one runs.
  std::vector<std::pair<size_t, std::weak_ptr<GameObject>>> finished_;
  size_t ended_ = 0;     // tweens that ended since the list was last swept
  int passDepth_ = 0;             // a callback that steps the world nests a pass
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
// Fades the object's own graphic (not its children's); the graphic is the one
// the object has when the tween is made.
Tween Alpha(GameObject* object, float to, float time);
// Turns the object by `degrees` about `axis` (local euler angles).
Tween RotateAround(GameObject* object, Vec3 axis, float degrees, float time);
// Turns the object until its angle about `axis` (a unit axis of the local
// euler angles) is `degrees`, whatever it was: "to 180, then to 360".
Tween RotateTo(GameObject* object, Vec3 axis, float degrees, float time);
// Moves an interface rectangle's anchored y.
Tween MoveAnchoredY(RectTransform* rect, float to, float time);
bool IsTweening(const GameObject* object);
void Cancel(GameObject* object);
}  // namespace tween

}  // namespace engine
