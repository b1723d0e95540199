/*
 * Supplies the save manager with two steps in a fixed order; each looks its manager up only when
 * it runs, and does nothing if there is none.
 */
#include "kelvash/game/start_up.h"

#include "kelvash/game/game_manager.h"
#include "kelvash/localization/localization_manager.h"

namespace kelvash::game {

std::vector<serialization::SaveManager::StartUpStep> StartUpChain() {
  return {
      [](const std::shared_ptr<serialization::SaveData>& save) {
        if (auto* localization = localization::LocalizationManager::Instance()) localization->Init(save);
      },
      [](const std::shared_ptr<serialization::SaveData>&) {
        if (auto* game = GameManager::Instance()) game->Init();
      },
  };
}

}  // namespace kelvash::game
