/*
 * Shows or hides the max-level notice according to whether the game manager still has a current
 * level.
 */
#include "kelvash/game/check_max_level.h"

#include "kelvash/game/game_manager.h"

void CheckMaxLevel::Start() {
  auto* manager = GameManager::Instance();
  if (manager && manager->Levels) OnGameManageReady();
}

void CheckMaxLevel::OnGameManageReady() {
  auto* notice = maxLevelText ? maxLevelText->gameObject() : nullptr;
  // Hidden first, so the early return below leaves no notice on screen.
  if (notice) notice->SetActive(false);
  auto* manager = GameManager::Instance();
  if (manager && manager->GetCurrentLevel()) return;
  if (notice) notice->SetActive(true);
  for (auto& object : hideWhenMaxlevel)
    if (auto* o = object.get()) o->SetActive(false);
}
