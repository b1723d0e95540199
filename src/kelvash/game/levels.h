#pragma once
// Level packs: one per locale, the ordered crosswords of that language. A
// pack is built from a level source (docs/level_format.md); the loader checks
// every level and marks the ones that cannot be played, so bad data never
// reaches the board and one bad level leaves the others playable.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Grid coordinates: x is the column, y the row, both from 0.
struct Vector2Int {
  int x = 0;
  int y = 0;
  friend bool operator==(const Vector2Int&, const Vector2Int&) = default;
};

class WordData {
 public:
  std::string word;     // the answer, as the player types it; its identity in the save
  std::string letters;  // offered on the typing buttons, one character a button
  Vector2Int startPosition;
  bool vertical = false;
  std::string hint;
};

class Level {
 public:
  int level = 0;  // shown and reported; equals its position in the pack
  std::string image;
  std::vector<std::string> unlockedLetters;  // cell keys shown from the start
  Vector2Int gridSize;
  std::vector<std::shared_ptr<WordData>> words;
  // Not part of the pack: set by the load check when the level cannot be
  // played; play passes over it to the next good level.
  bool skipped = false;
};

class Levels {
 public:
  std::string locale;
  std::vector<std::shared_ptr<Level>> levels;
};

// The rest of the level vocabulary: nothing in play reads these, but level
// authors tag their packs with them.
enum class Category {
  geography = 0, animals = 1, sport = 2, food = 3, technology = 4, brand_entreprise = 5, music = 6,
  movie = 7, astronomy = 8, organisation = 9, video_games = 10, serie = 11, governement = 12, actor = 13,
  science = 14, history = 15, place = 16, person = 17, transport = 18, general_knowledge = 19, job = 20,
  nature = 21, monument = 22, theology = 23,
};

class LevelLanguage {
 public:
  std::string locale;
  Vector2Int gridSize;
  std::vector<WordData> words;
};

class CategoryIcon {
 public:
  Category category = Category::geography;
  std::string sprite;  // picture name
};

class CategoriesIcons {
 public:
  std::vector<CategoryIcon> icons;
};

namespace kelvash::game {

// Letter buttons of the typing panel: the scene builds this many and the
// level check refuses words offering more.
inline constexpr int kTypingButtonCount = 14;

// The cell at column x, row y: "34" for (3, 4), "07" for (0, 7), "125" for (12, 5).
std::string CellKey(int x, int y);

// The characters (code points) of a UTF-8 text, each as its own UTF-8 text.
// Throws SaveReadError on bytes that are not UTF-8.
std::vector<std::string> Characters(std::string_view utf8);
// Number of characters; the same rule as Characters.
std::size_t CharacterCount(std::string_view utf8);

// The grid positions of a word's letters, in letter order.
std::vector<Vector2Int> WordCells(const WordData& word);

// One thing wrong with a level. An error keeps the level from being played;
// a warning is worth fixing but play copes with it.
struct LevelProblem {
  std::size_t level = 0;       // position in the pack, from 1
  std::optional<std::string> word;  // the word at fault, when there is one
  std::string what;
  bool warning = false;

  // "level 3: word \"FISH\": what" (warnings say so after the word).
  std::string Text() const;
};

struct CheckOptions {
  int buttonCount = kTypingButtonCount;
  // Authoring checks on top of what play needs: every picture is a plain file
  // name found under <contentDir>/Assets/Texture/Levels, no hint is empty.
  // Off when empty.
  std::filesystem::path contentDir;
};

// Every problem of the level at `position` (from 1), in word order; none when
// it can be played as it is. The game's load check and `kelvash pack check`
// both come here.
std::vector<LevelProblem> CheckLevelProblems(const Level& level, std::size_t position,
                                             const CheckOptions& options = {});

// The first error of a level, as text; nothing when it can be played.
std::optional<std::string> CheckLevel(const Level& level, std::size_t position,
                                      int buttonCount = kTypingButtonCount);

// Reads a pack's JSON. Throws SaveReadError when it is not a pack at all. A
// level whose own fields are not shaped right comes back marked skipped, with
// the reason in `unreadable` (position from 1, why) when given.
std::shared_ptr<Levels> ParseLevels(std::string_view json,
                                    std::vector<std::pair<std::size_t, std::string>>* unreadable = nullptr);

// Reads and checks a pack: the problems of every level, in order (unreadable
// levels too), and each level with an error marked skipped. Throws
// SaveReadError when it is not a pack at all.
std::shared_ptr<Levels> CheckPack(std::string_view json, const CheckOptions& options,
                                  std::vector<LevelProblem>& problems);

// Reads and checks a pack for play. Every problem is logged naming the pack,
// the level and the word (errors as errors, warnings as warnings); a level
// with an error is skipped, the others stay playable. A pack that does not
// parse is logged and comes back empty.
std::shared_ptr<Levels> LoadLevels(std::string_view json, std::string_view packName,
                                   int buttonCount = kTypingButtonCount);

// The first level at `position` (from 1) or after it that is not skipped;
// none past the end.
std::shared_ptr<Level> PlayableLevelFrom(const Levels& pack, long long position);

}  // namespace kelvash::game
