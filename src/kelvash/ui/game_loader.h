#pragma once
// The curtain between the two scenes: it fades in over the old scene, asks
// the game manager for the change, and lifts again in a scene that starts
// with it shown.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

class GameLoader : public engine::Component {
 public:
  static constexpr float kFadeSeconds = 1.0f;

  // Authored.
  engine::Ref<engine::RectTransform> Slider;  // the curtain covering the screen
  bool gameScene = false;                     // lift the curtain when the scene starts

  void Awake() override;
  void Start() override;

  // Curtain in, then play the current level ("game").
  void PlayGame();
  // Curtain in, then back to the menu ("home").
  void ToMainMenu();
  // Curtain in, then the scene change `action` names; any other action leaves
  // the curtain shown.
  void StartAnimation(const std::string& action);

 private:
  engine::GameObject* curtain() const;
};
