#include "kelvash/game/save_progress.h"

#include "kelvash/serialization/save_manager.h"

namespace kelvash::game {

void SaveProgress(bool raiseEvent) {
  auto* saves = serialization::SaveManager::Instance();
  if (!saves) return;
  // A failure is logged by the save store; the progress stays in memory and
  // goes out with the next save that works.
  static_cast<void>(saves->SaveGame(raiseEvent));
}

}  // namespace kelvash::game
