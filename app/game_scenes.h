#pragma once
// The game's two authored scenes: "MainMenu" and "Game".
#include <memory>
#include <optional>

#include "engine/channel.h"
#include "engine/world.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/play_wiring.h"
#include "services/image_download.h"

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
  // An ad's reward, raised by the ads manager.
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> rewardAdWatched =
      std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
  std::shared_ptr<engine::EventChannel> levelCleared = std::make_shared<engine::EventChannel>();
  // Remote configuration is ready (true once fetched and activated).
  std::shared_ptr<engine::BoolEventChannel> firebaseInitialzed = std::make_shared<engine::BoolEventChannel>();
  // The store's review dialog ran to its end.
  std::shared_ptr<engine::BoolEventChannel> ratedEvent = std::make_shared<engine::BoolEventChannel>();
  // The player answered the enjoy question (true).
  std::shared_ptr<engine::BoolEventChannel> feedbackDone = std::make_shared<engine::BoolEventChannel>();
  // Seeds the game manager's draws (bought letters); none: the system's.
  std::optional<unsigned> seed;
};

// The play channels among `assets`, for the play wiring.
kelvash::game::PlayChannels PlayChannelsOf(const GameAssets& assets);

// The decoder that checks downloaded pictures in full (SDL2_image).
std::shared_ptr<const services::ImageDecoder> FullImageDecoder();

// Registers "MainMenu" and "Game" on `world`, both sharing `assets`.
void RegisterGameScenes(engine::World& world, std::shared_ptr<GameAssets> assets);

}  // namespace app
