// Level sources for the pack builder: any bytes give either errors or a pack
// the game's check finds no error in, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvash/game/pack_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto built = kelvash::game::BuildPack(text);
  if (built.ok() == built.pack.empty()) std::abort();
  if (!built.ok()) return 0;
  std::vector<kelvash::game::LevelProblem> problems;
  kelvash::game::CheckPack(built.pack, {}, problems);
  for (const auto& problem : problems)
    if (!problem.warning) std::abort();
  return 0;
}
