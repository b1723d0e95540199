/*
 * Turns the changing distance between two touches into a new orthographic size, using the camera
 * found on its own game object at start; without a camera, or with any other number of touches,
 * the size stays as it is.
 */
#include "kelvash/game/pinch_zoom.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/world.h"

namespace {
float Distance(engine::Vec2 a, engine::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void PinchZoom::Start() {
  if (auto* cam = gameObject()->GetComponent<engine::Camera>()) camera_ = cam->RefTo<engine::Camera>();
}

std::optional<float> PinchZoom::PinchedSize(float size, float previousDistance, float currentDistance, float speed) {
  if (size > kMaxSize || size < kMinSize) return std::nullopt;
  // At speed 0.5, spreading from 100 to 120 takes size 20 down to 10, which the lower limit then
  // raises to 12.
  float next = size + (previousDistance - currentDistance) * speed;
  next = std::max(next, 0.1f);
  if (next > kMaxSize)
    next = kMaxSize;
  else if (next < kMinSize)
    next = kMinSize;
  return next;
}

void PinchZoom::Update() {
  const auto& input = world().input();
  if (input.touchCount() != 2) return;
  auto* cam = camera_.get();
  if (!cam) return;
  const engine::Touch a = input.GetTouch(0), b = input.GetTouch(1);
  // Taking the delta off the position gives where each finger was before this move.
  const engine::Vec2 aBefore{a.position.x - a.deltaPosition.x, a.position.y - a.deltaPosition.y};
  const engine::Vec2 bBefore{b.position.x - b.deltaPosition.x, b.position.y - b.deltaPosition.y};
  if (auto size = PinchedSize(cam->orthographicSize, Distance(aBefore, bBefore), Distance(a.position, b.position),
                              orthoZoomSpeed))
    cam->orthographicSize = *size;
}
