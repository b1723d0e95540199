#pragma once
// Two-finger zoom of the board camera: fingers moving apart shrink its
// orthographic size (closer), moving together grow it, within 12 to 30.
#include <optional>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

class PinchZoom : public engine::Component {
 public:
  std::string TypeName() const override { return "PinchZoom"; }
  static constexpr float kMinSize = 12;
  static constexpr float kMaxSize = 30;

  void Start() override;
  void Update() override;

  // The size after one frame of pinching from `previousDistance` to
  // `currentDistance` (screen points); none when a camera of `size` does
  // not pinch-zoom (its size was set outside the range).
  static std::optional<float> PinchedSize(float size, float previousDistance, float currentDistance, float speed);

  float orthoZoomSpeed = 0.5f;

 private:
  engine::Ref<engine::Camera> camera_;
};
