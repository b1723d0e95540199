// Level packs from the content folder: any bytes give a pack whose every
// level not marked skipped passes the check (possibly none), never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/log.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/levels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::SetConsoleEnabled(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto pack = kelvash::game::LoadLevels(text, "fuzz");
  for (std::size_t i = 0; i < pack->levels.size(); ++i) {
    const bool playable = !kelvash::game::CheckLevel(*pack->levels[i], i + 1);
    if (playable == pack->levels[i]->skipped) std::abort();
    if (!playable) continue;
    // What play does with a level that passed the check.
    kelvash::serialization::SaveData save;
    save.currentLocale = "en";
    GameData state;
    state.ParseFromSavedData(pack->levels[i], save);
    for (const auto& word : pack->levels[i]->words) {
      state.selectedWord = word;
      while (state.UnlockLetter()) {
      }
      if (state.GetMaxTypingCells() != 0) std::abort();
    }
  }
  return 0;
}
