#pragma once
// The game manager: survives scene changes and is started by the save
// manager once the record and the locale are settled. Level loading arrives
// with the crossword play; for now Init only takes the record and notes the
// locale whose level pack it is to load.
#include <memory>
#include <string>
#include <string_view>

#include "kelvash/core/singleton.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/setting/game_settings.h"

class GameManager : public kelvash::core::Singleton<GameManager> {
 public:
  static constexpr std::string_view kTypeName = "GameManager";

  void Awake() override;
  // Called once by the save manager during start-up.
  void Init();

  // Authored.
  std::shared_ptr<const kelvash::setting::GameSettings> settings;

  std::shared_ptr<kelvash::serialization::SaveData> _saveData;

  // What start-up has asked of the manager so far (read by the start-up checks).
  int initCalls = 0;
  std::string packLocale;
};
