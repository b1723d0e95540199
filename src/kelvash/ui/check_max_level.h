#pragma once
// The notice for a player who has finished every level of the pack: when the
// game manager is ready it shows the notice and hides what would start a
// level (the play button), or, with levels left, keeps the notice hidden.
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

class CheckMaxLevel : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::Text> maxLevelText;
  std::vector<engine::Ref<engine::GameObject>> hideWhenMaxlevel;

  // Listener of the game manager's ready channel; a scene built after the
  // manager was ready calls it once itself.
  void OnGameManageReady();
};
