#pragma once
// The game's two authored scenes: "MainMenu" and "Game".
#include <memory>

#include "engine/world.h"
#include "kelvash/core/game_events.h"

namespace app {

inline constexpr const char* kMainMenuScene = "MainMenu";
inline constexpr const char* kGameScene = "Game";

// The channel and variable assets the scenes share, made once per program.
struct GameAssets {
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData = std::make_shared<kelvash::core::LevelDataVariable>();
  std::shared_ptr<engine::EventChannel> gameManagerReady = std::make_shared<engine::EventChannel>();
  std::shared_ptr<engine::EventChannel> wordChanged = std::make_shared<engine::EventChannel>();
  std::shared_ptr<engine::EventChannel> wordFound = std::make_shared<engine::EventChannel>();
  std::shared_ptr<kelvash::core::FieldCellGameEvent> fieldCellRemoved =
      std::make_shared<kelvash::core::FieldCellGameEvent>();
  std::shared_ptr<kelvash::core::TypingButtonGameEvent> typingButtonClicked =
      std::make_shared<kelvash::core::TypingButtonGameEvent>();
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> unlockedReward =
      std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
};

// Registers "MainMenu" and "Game" on `world`, both sharing `assets`.
void RegisterGameScenes(engine::World& world, std::shared_ptr<GameAssets> assets);

}  // namespace app
