#include "kelvash/game/save_progress.h"

#include <exception>

#include "kelvash/serialization/save_manager.h"

namespace kelvash::game {

void SaveProgress(bool raiseEvent) {
  auto* saves = serialization::SaveManager::Instance();
  if (!saves) return;
  try {
    saves->SaveGame(raiseEvent);
  } catch (const std::exception&) {
    // Already logged by the save manager; the progress stays in memory and
    // goes out with the next save that works.
  }
}

}  // namespace kelvash::game
