#pragma once
// A pop-up panel: opens each time its root object is switched on (the
// background dims, the content grows in, "swipe" plays and the panel's
// analytics event goes out) and closes with the reverse animation.
#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"

class Modal : public engine::Component {
 public:
  static constexpr float kOpenSeconds = 0.3f;
  static constexpr float kCloseSeconds = 0.2f;
  static constexpr float kBackgroundAlpha = 0.33f;

  // Authored. The root object carries the dimming background graphic.
  engine::Ref<engine::GameObject> _content;
  std::string _openEventName;  // empty: no event

  void OnEnable() override;
  void Close();

 private:
  void StopAnimation();
  engine::Tween fade_, scale_;
};
