#pragma once
// The wiring of play: who answers the board's, the letter panel's and the
// rewards' channels, and in which order. The scene builder calls it, and so
// do the tests, so both run the same wiring.
#include <memory>

#include "engine/channel.h"
#include "engine/world.h"
#include "kelvash/core/game_events.h"

class CrosswordField;
class EndPanel;
class TypingPanel;
namespace kelvash::ui {
class FreeCoinsButton;
}

namespace kelvash::game {

struct PlayChannels {
  std::shared_ptr<engine::EventChannel> wordChanged{};
  std::shared_ptr<engine::EventChannel> wordFound{};
  std::shared_ptr<core::FieldCellGameEvent> fieldCellRemoved{};
  std::shared_ptr<core::TypingButtonGameEvent> typingButtonClicked{};
  std::shared_ptr<core::RewardTypeResponseGameEvent> unlockedReward{};  // a bought letter or hint
  std::shared_ptr<core::RewardTypeResponseGameEvent> rewardAdWatched{};  // an ad's reward
};

// What answers them; a part left out (or a channel) is not wired.
struct PlayParts {
  CrosswordField* field = nullptr;
  TypingPanel* panel = nullptr;
  ui::FreeCoinsButton* freeCoins = nullptr;
  EndPanel* end = nullptr;
};

// A tap on a letter button of the panel goes to the panel, which announces
// it to the board; the board's word and cell changes go to the panel, the
// free-coins button and the end panel; rewards go to whoever they pay. The
// listeners live on a "Listeners" object, returned.
engine::GameObject* WirePlay(engine::World& w, const PlayChannels& channels, const PlayParts& parts);

}  // namespace kelvash::game
