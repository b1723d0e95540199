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
  // What every frame reads comes first, to keep it in one cache line.
  bool dead = false;
  bool started = false;
  bool ignoreTimeScale = false;
  bool overwrite = false;
  TweenKind kind = TweenKind::Move;
  Ease ease = Ease::Linear;
  int axis = 0;       // MoveAxis/MoveLocalAxis: 0 x, 1 y, 2 z
  int pingPong = -1;  // -1: no loop; 0: forever; n: out and back n times
  int id = 0;
  float duration = 0, delay = 0;
  double elapsed = 0;           // since the first frame after creation, delay included
  std::uint64_t bornFrame = 0;  // the world's frame count when made
  GameObject* object = nullptr;
  Graphic* graphic = nullptr;     // Alpha: found once, when the tween is made
  RectTransform* rect = nullptr;  // AnchoredY
  float from1 = 0, to1 = 0;       // one-value tweens (axis, alpha, anchored y, degrees)
  Vec3 from{}, to{}, rotationAxis{};
  std::weak_ptr<void> target;  // the graphic or rectangle, to notice it has gone
  std::function<void()> onStart, onComplete;
};

}  // namespace detail
}  // namespace engine
