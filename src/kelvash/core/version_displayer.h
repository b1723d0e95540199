#pragma once
// Shows the app's version text on its own object's text.
#include "engine/graphics.h"
#include "engine/object.h"

namespace kelvash::core {

class VersionDisplayer : public engine::Component {
 public:
  engine::Text* text = nullptr;  // found when it starts
  void Start() override;
};

}  // namespace kelvash::core
