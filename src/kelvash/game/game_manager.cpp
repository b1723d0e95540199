#include "kelvash/game/game_manager.h"

#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"

void GameManager::Awake() { world().DontDestroyOnLoad(gameObject()); }

void GameManager::Init() {
  ++initCalls;
  if (auto* saves = kelvash::serialization::SaveManager::Instance()) _saveData = saves->GetSavedData();
  // Level loading arrives with the crossword play; the pack it will load is
  // the one of the locale chosen just before.
  if (auto* localization = kelvash::localization::LocalizationManager::Instance())
    packLocale = localization->GetCurrentLocale();
}
