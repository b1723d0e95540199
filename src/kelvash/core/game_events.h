#pragma once
// The game's own channel and variable types, on the engine's channel kinds.
#include <memory>

#include "engine/channel.h"
#include "kelvash/core/reward_type_response.h"

class FieldCell;
class GameData;
class TypingButton;

namespace kelvash::core {

using FieldCellGameEvent = engine::TypedEventChannel<FieldCell*>;
using TypingButtonGameEvent = engine::TypedEventChannel<TypingButton*>;
using RewardTypeResponseGameEvent = engine::TypedEventChannel<ads::RewardTypeResponse>;

using FieldCellGameEventListener = engine::TypedEventListener<FieldCell*>;
using TypingButtonGameEventListener = engine::TypedEventListener<TypingButton*>;
using RewardTypeResponseGameEventListener = engine::TypedEventListener<ads::RewardTypeResponse>;

// The current level's play state, shared by every component of play.
using LevelDataVariable = engine::SharedVariable<std::shared_ptr<GameData>>;

}  // namespace kelvash::core
