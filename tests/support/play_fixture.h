#pragma once
// A headless game: a data folder and a content folder of its own, an English
// device, and the first scene authored as the program does it (localization,
// the game manager with its play-state variable and ready channel, the save
// manager last). Tests write a level pack, start up and drive frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/channel.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/setting/game_settings.h"
#include "support/temp_dir.h"

namespace test {

class PlayFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes `json` as the pack of `locale` in the content folder.
  void WritePack(std::string_view json, std::string_view locale = "en");
  // Writes a save file the start-up will load.
  void WriteSave(const kelvash::serialization::SaveData& save);
  // Builds "MainMenu" with the core managers (and `extra`, for the test's own
  // objects), then runs frames until the game manager is ready.
  void StartUp(std::function<void(engine::World&)> extra = {});
  kelvash::serialization::SaveData& save();
  GameData& gameData() { return *levelData->Value(); }
  void Frames(int n) { world.RunFrames(n, 1.0f / 60); }
  void Seconds(float s) { world.RunFrames(static_cast<int>(s * 60 + 0.5f), 1.0f / 60); }

  TempDir tmp;
  std::filesystem::path data, content;
  engine::World world;
  engine::LogCapture log;
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData = std::make_shared<kelvash::core::LevelDataVariable>();
  std::shared_ptr<engine::EventChannel> gameManagerReady = std::make_shared<engine::EventChannel>();
  std::shared_ptr<kelvash::setting::GameSettings> settings = std::make_shared<kelvash::setting::GameSettings>();
  int readyCount = 0;
};

}  // namespace test
