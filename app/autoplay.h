#pragma once
// A built-in player for headless runs: it plays levels with the taps a person
// makes (word strips, letter buttons, a wrong letter now and then taken out
// again, a bought letter now and then) and prints a line per word and level.
#include <iosfwd>

#include "engine/world.h"

namespace app {

struct AutoplayOptions {
  // Levels to play: every one to the end of the pack.
  static constexpr int kAll = 1 << 30;
  int levels = 1;
  unsigned seed = 1;
};

// Opens the menu scene of `world` and plays. 0 when every level it tried was
// completed; 1 otherwise.
int RunAutoplay(engine::World& world, const AutoplayOptions& options, std::ostream& out);

}  // namespace app
