#pragma once
// Object bookkeeping that only the engine's own files reach.
#include "engine/object.h"

namespace engine::detail {

struct ObjectInternals {
  // Tweens running on the object (the tween system keeps it).
  static int& tweenCount(GameObject& o) { return o.tweenCount_; }
  static int tweenCount(const GameObject& o) { return o.tweenCount_; }
};

}  // namespace engine::detail
