#pragma once
// The game manager: survives scene changes, loads the level pack of the
// locale chosen at start-up, builds the play state of the level to play and
// switches between the menu and the play scene.
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets.h"
#include "engine/channel.h"
#include "engine/routine.h"
#include "kelvash/core/game_events.h"
#include "kelvash/core/singleton.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/levels.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/setting/game_settings.h"

// Level packs load by address: read and checked on a loading thread.
template <>
struct engine::AssetDecoder<Levels> {
  static std::shared_ptr<Levels> Decode(std::string bytes, const std::string& address) {
    return kelvash::game::LoadLevels(bytes, address);
  }
};

class GameManager : public kelvash::core::Singleton<GameManager> {
 public:
  static constexpr std::string_view kTypeName = "GameManager";
  static constexpr std::string_view kLevelsAddress = "Assets/Data/Levels/";

  void Awake() override;
  void OnDestroy() override;

  // Called once by the save manager during start-up.
  void Init();
  // The level the saved progress points at, or none when the pack is finished.
  // Levels the load check refused are passed over.
  std::shared_ptr<Level> GetCurrentLevel() const;
  void Play();
  void ToMainMenu();

  // Authored.
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  std::shared_ptr<const kelvash::setting::GameSettings> settings;
  std::shared_ptr<engine::EventChannel> gameManagerReady;

  std::shared_ptr<kelvash::serialization::SaveData> _saveData;
  std::shared_ptr<::Levels> Levels;
  engine::AssetHandle<::Levels> opHandle;

  // Where bought letters are drawn from; a fixed seed replays a game exactly.
  GameData::RandomSource random{std::random_device{}()};

  // What start-up has asked of the manager so far (read by the start-up checks).
  int initCalls = 0;
  std::string packLocale;

 private:
  engine::Routine LoadLevels();
  void InitLevel();
  void ParseCurrentLevel(GameData& state);
  // The development switch that plays a chosen level in place of level 1.
  bool OverridesLevel() const;
  std::shared_ptr<GameData> NewGameData();
};
