#pragma once
// The frame counter of development builds: frames per second, read
// `updateRateSeconds` times a second, shown with one decimal.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::helper {

class FpsDisplayer : public engine::Component {
 public:
  std::string formatedString = "{value} FPS";
  engine::Ref<engine::Text> txtFps;
  float updateRateSeconds = 4;  // readings per second
  int frameCount = 0;
  float dt = 0;
  float fps = 0;

  void Update() override;
  // `fps` rounded to one decimal, halves to the even neighbour: "59.9".
  static std::string FormatReading(float fps);
};

}  // namespace kelvash::helper
