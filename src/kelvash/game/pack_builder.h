#pragma once
// Level sources to level packs. Authors write words and hints per level
// (docs/level_format.md); the builder lays out each crossword, picks the
// given cells and the typing buttons, and writes the pack the game reads.
// The same source always gives the same bytes.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/game/levels.h"

namespace kelvash::game {

struct PackBuild {
  std::string pack;                   // the pack's JSON text; empty when there are errors
  std::vector<std::string> errors;    // "level N: what", or what is wrong with the whole source
  std::vector<std::string> warnings;  // worth a look, the pack is still built
  bool ok() const { return errors.empty(); }
};

// How wide a level's grid may grow when the source does not say.
inline constexpr int kDefaultMaxSize = 10;
// Decoy letters added to each word's buttons (fewer when the panel is full).
inline constexpr int kDecoyLetters = 3;
// Words a level may have.
inline constexpr std::size_t kMaxWordsPerLevel = 16;
// Placements the layout search tries per level before it keeps the best so far.
inline constexpr int kLayoutSearchBudget = 3000;

// The letters decoys are drawn from for a locale, one text per script
// (Japanese has hiragana and katakana); empty when the locale has no table.
std::vector<std::string> LocaleAlphabet(std::string_view locale);

// Builds a pack from the text of a level source.
PackBuild BuildPack(std::string_view source, int buttonCount = kTypingButtonCount);

// `kelvash pack build SOURCE OUT`: nothing is written unless every level was
// laid out; each problem goes to `err` as "SOURCE: level N: what". 0 on success.
int RunPackBuild(const std::filesystem::path& source, const std::filesystem::path& out, std::ostream& err);

// `kelvash pack check FILE`: every problem as "FILE: level N: word \"W\": what"
// on `out`; 0 only when the pack has no error (warnings allowed).
int RunPackCheck(const std::filesystem::path& file, const std::filesystem::path& contentDir, std::ostream& out);

}  // namespace kelvash::game
