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

  // Checks at once when the pack is already loaded: the ready channel is
  // raised once per run, so a menu loaded again never hears it.
  void Start() override;
  // Listener of the game manager's ready channel.
  void OnGameManageReady();
};
