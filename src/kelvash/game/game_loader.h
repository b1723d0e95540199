#pragma once
// The curtain between the two scenes: it fades in over the old scene, asks
// the game manager for the change, and lifts again in a scene that starts
// with it shown.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"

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
  // the curtain shown. The curtain is fully down before the scene changes: a
  // transition asked for while the curtain lifts stops the lift and closes it
  // from where it is, and one asked for while another closes it leaves that
  // one to finish (the scene changes once).
  void StartAnimation(const std::string& action);

 private:
  engine::GameObject* curtain() const;

  engine::Tween lifting_;  // the lift of this scene's curtain
  engine::Tween closing_;  // the fade in before a scene change
};
