#pragma once
// The start-up chain that follows the save's load: localization picks the
// language from the record, then the game manager builds the play state.
#include <vector>

#include "kelvash/serialization/save_manager.h"

namespace kelvash::game {

std::vector<serialization::SaveManager::StartUpStep> StartUpChain();

}  // namespace kelvash::game
