#pragma once
// One running tween, as the tween system keeps it. Only the engine's own files
// include this; game code holds a Tween handle.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/easing.h"
#include "engine/fwd.h"
#include "engine/math.h"

namespace engine {

enum class TweenKind { Move, MoveLocal, MoveAxis, MoveLocalAxis, Scale, Alpha, Rotate, RotateTo, AnchoredY };

namespace detail {

struct TweenState {
  int id = 0;
  TweenKind kind = TweenKind::Move;
  GameObject* object = nullptr;
  RectTransform* rect = nullptr;  // AnchoredY
  Graphic* graphic = nullptr;     // Alpha: found once, when the tween is made
  std::weak_ptr<void> target;     // the graphic or rectangle, to notice it has gone
  int axis = 0;                   // MoveAxis/MoveLocalAxis: 0 x, 1 y, 2 z
  Vec3 from{}, to{}, rotationAxis{};
  float from1 = 0, to1 = 0;  // one-value tweens (axis, alpha, anchored y, degrees)
  float duration = 0, delay = 0;
  double elapsed = 0;        // since the first frame after creation, delay included
  std::uint64_t bornFrame = 0;  // the world's frame count when made
  Ease ease = Ease::Linear;
  int pingPong = -1;  // -1: no loop; 0: forever; n: out and back n times
  bool ignoreTimeScale = false;
  bool overwrite = false;
  bool started = false;
  bool dead = false;
  std::function<void()> onStart, onComplete;
};

}  // namespace detail
}  // namespace engine
