#pragma once
// A closer look at the picture: each call flips its object between its own
// size and a 1.3 enlargement, at once.
#include "engine/object.h"

class ZoomImage : public engine::Component {
 public:
  std::string TypeName() const override { return "ZoomImage"; }
  static constexpr float kZoomedScale = 1.3f;

  // Wired by the scene's author to a button or a tap.
  void ZoomInOut();

  bool zoomed = false;
};
