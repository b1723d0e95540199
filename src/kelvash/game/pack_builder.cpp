/*
 * Turns a level source in JSON into the finished pack text, and offers two command functions that
 * build or check a pack file and return 0 or 1. For each level BuildPack reads the source, has
 * LayoutSearch place the words on a Board, turns and shifts the result onto the grid, then picks
 * the given cells and the typing letters with a generator seeded per level. Problems inside a
 * level are collected so that one run reports those of many levels, while a fault in the pack's
 * own fields stops at once. The finished bytes go through the game's own pack check, and they are
 * handed back only when no error was found.
 */
#include "kelvash/game/pack_builder.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/atomic_file.h"
#include "kelvash/serialization/read_error.h"

namespace kelvash::game {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A small generator of our own: the standard distributions differ between
// libraries, and a pack must come out the same everywhere.
class SplitMix {
 public:
  // The seed is the whole state, so equal seeds give equal sequences. The additions and
  // multiplications below rely on unsigned wrap-around.
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1. n must not be 0, as it is the divisor.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <class T>
  void Shuffle(std::vector<T>& items) {
    // Walks from the back and swaps the last open place with one at or before it, so k items cost
    // k - 1 draws. Lists of 0 or 1 items are left as they are and draw nothing. The number of
    // draws matters, since later picks from the same generator depend on it.
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }

 private:
  std::uint64_t state_;
};

// Where a word starts and which way it runs. During a search without pins x and y may be negative,
// because words grow in both directions from the first one; BuildPack shifts them to start at 0
// afterwards.
struct Slot {
  int x = 0, y = 0;
  bool vertical = false;
  friend bool operator==(const Slot&, const Slot&) = default;
};

// A word as the source gives it. `chars` and `ids` run in parallel, one entry a letter, and the
// length of either is the number of cells taken. Without `pin` the search finds the place; without
// `letters` BuildPack makes up the buttons.
struct SourceWord {
  std::string text;
  std::vector<std::string> chars;
  std::vector<int> ids;  // letters as small numbers, for the search
  std::string hint;
  std::optional<Slot> pin;
  std::optional<std::string> letters;
};

// `unlockedCells` takes precedence over `unlockedCount`, and ReadLevel fills at most one of them.
// An empty list in the source still sets `unlockedCells`, which then gives no cell away.
struct SourceLevel {
  std::string image;
  int unlockedCount = 0;
  std::optional<std::vector<Vector2Int>> unlockedCells;
  std::vector<SourceWord> words;
};

// Combining marks: a letter written as base + mark would take two cells.
bool IsCombiningMark(std::string_view c) {
  // Decodes the two- and three-byte UTF-8 forms; other lengths yield 0, which lies in none of the
  // ranges below. The bytes CC 81 give (0x0C << 6) | 0x01 = 0x301, a mark.
  const auto cp = [&]() -> std::uint32_t {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[i])); };
    if (c.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (c.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return 0;
  }();
  return (cp >= 0x300 && cp <= 0x36F) || cp == 0x3099 || cp == 0x309A || (cp >= 0x64B && cp <= 0x652);
}

// Throws at the first field not in `known`, so a misspelt optional field is reported rather than
// quietly ignored. `where` is put in front of the message as it stands and brings its own
// separator.
void OnlyKeys(const Json& object, std::initializer_list<const char*> known, const std::string& where) {
  for (const auto& item : object.items())
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return item.key() == k; }))
      throw serialization::SaveReadError(fmt::format("{}unknown field \"{}\"", where, item.key()));
}

// Takes whole numbers only: [3, 4] passes, [3.0, 4] does not. Negative values pass here and are
// turned away later, by Fits for a pin and by the search among the letter cells for a given cell.
Vector2Int ReadCell(const Json& j) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer())
    throw serialization::SaveReadError("a cell is written [x, y]");
  return {j[0].get<int>(), j[1].get<int>()};
}

// The grid while a level is laid out: letters by cell, and which directions
// already pass through each cell.
class Board {
 public:
  // Without pins the first word starts at (0, 0) and the crossword may grow up to maxSize either
  // way, so the array covers both sides plus a border for looking at neighbours. With maxSize 10
  // the side is 32 and the offset 11, which gives coordinates from -11 to 20.
  explicit Board(int maxSize) : maxSize_(maxSize), side_(3 * maxSize + 2), offset_(maxSize + 1) {
    cells_.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_), Cell{});
  }

  // Both corners are inclusive: a single cell has equal minimum and maximum, so a width is maxX -
  // minX + 1.
  struct Box {
    int minX, minY, maxX, maxY;
  };

  // Whether `word` fits at `slot`: inside the size, agreeing where it crosses,
  // and (when `strict`) touching nothing side by side or end to end.
  // `crossings` counts shared cells.
  bool Fits(const SourceWord& word, const Slot& slot, bool fromOrigin, bool strict, int& crossings, Box& box) const {
    const int n = static_cast<int>(word.ids.size());
    const int dx = slot.vertical ? 0 : 1, dy = slot.vertical ? 1 : 0;
    const int endX = slot.x + dx * (n - 1), endY = slot.y + dy * (n - 1);
    // The bounds as they would be with this word added. The board keeps its own until the caller
    // hands this box to Put.
    box = empty_ ? Box{slot.x, slot.y, endX, endY}
                 : Box{std::min(box_.minX, slot.x), std::min(box_.minY, slot.y), std::max(box_.maxX, endX),
                       std::max(box_.maxY, endY)};
    // With pins the grid is measured from (0, 0), so empty columns before the words count too. A
    // four-letter word across from x = 8 ends at 11 and already needs a width of 12.
    if (fromOrigin) {
      if (slot.x < 0 || slot.y < 0) return false;
      box.minX = box.minY = 0;
    }
    if (box.maxX - box.minX + 1 > maxSize_ || box.maxY - box.minY + 1 > maxSize_) return false;
    // At does no bounds check, so this must come before the loop. When the cells just before and
    // just after the word are inside, those between them are as well.
    if (!Inside(slot.x - dx, slot.y - dy) || !Inside(endX + dx, endY + dy)) return false;
    // A letter directly before or after the word would join it and make it read as a longer one.
    if (strict && (Letter(slot.x - dx, slot.y - dy) >= 0 || Letter(endX + dx, endY + dy) >= 0)) return false;
    crossings = 0;
    for (int i = 0; i < n; ++i) {
      const int x = slot.x + dx * i, y = slot.y + dy * i;
      const Cell& cell = At(x, y);
      if (cell.letter >= 0) {
        if (cell.letter != word.ids[static_cast<std::size_t>(i)]) return false;
        // A cell already used in this direction belongs to a word on the same line, so the two
        // would overlap instead of crossing. This holds for pins too, and Remove depends on it.
        if (slot.vertical ? cell.down : cell.across) return false;
        // A shared cell skips the neighbour test below, because the crossing word's own letters
        // naturally lie beside it. For an empty cell such a neighbour would form a pair of letters
        // that belongs to no word.
        ++crossings;
      } else if (strict && (Letter(x + dy, y + dx) >= 0 || Letter(x - dy, y - dx) >= 0)) {
        return false;
      }
    }
    return true;
  }

  // Puts `word` at `slot` (which Fits); Remove undoes the latest Put.
  void Put(const SourceWord& word, const Slot& slot, const Box& box) {
    // The step keeps the bounds and the empty flag from before the change, so Remove can put them
    // back instead of working them out again.
    history_.push_back({slot, static_cast<int>(word.ids.size()), box_, empty_, {}});
    auto& step = history_.back();
    for (int i = 0; i < step.length; ++i) {
      Cell& cell = At(slot.x + (slot.vertical ? 0 : i), slot.y + (slot.vertical ? i : 0));
      if (cell.letter < 0) {
        cell.letter = word.ids[static_cast<std::size_t>(i)];
        // Records the letters this word wrote itself. A crossing letter was there already and must
        // survive when this word is taken away.
        step.fresh.push_back(i);
      }
      (slot.vertical ? cell.down : cell.across) = true;
    }
    box_ = box;
    empty_ = false;
  }

  // Works strictly last in, first out and needs a Put still to undo. The direction flags can
  // simply be cleared, since Fits lets just one word a direction through a cell; of the letters,
  // those in `fresh` go.
  void Remove() {
    auto step = std::move(history_.back());
    history_.pop_back();
    for (int i = 0; i < step.length; ++i) {
      Cell& cell = At(step.slot.x + (step.slot.vertical ? 0 : i), step.slot.y + (step.slot.vertical ? i : 0));
      (step.slot.vertical ? cell.down : cell.across) = false;
    }
    for (int i : step.fresh)
      At(step.slot.x + (step.slot.vertical ? 0 : i), step.slot.y + (step.slot.vertical ? i : 0)).letter = -1;
    box_ = step.box;
    empty_ = step.empty;
  }

  bool Inside(int x, int y) const {
    return x + offset_ >= 0 && y + offset_ >= 0 && x + offset_ < side_ && y + offset_ < side_;
  }
  // Outside the array counts as empty (-1), so the neighbour tests need no special case at the
  // edge.
  int Letter(int x, int y) const { return Inside(x, y) ? At(x, y).letter : -1; }

 private:
  struct Cell {
    int letter = -1;
    bool across = false, down = false;
  };
  // What Remove needs to undo one Put: the place and length of the word, the bounds and empty flag
  // before it, and the indexes of the letters it wrote.
  struct Step {
    Slot slot;
    int length;
    Box box;
    bool empty;
    std::vector<int> fresh;
  };
  // Row by row, shifted by the offset and without a bounds check. With side 32 and offset 11 the
  // cell (0, 0) is entry 11 * 32 + 11 = 363.
  const Cell& At(int x, int y) const {
    return cells_[static_cast<std::size_t>(y + offset_) * static_cast<std::size_t>(side_) +
                  static_cast<std::size_t>(x + offset_)];
  }
  Cell& At(int x, int y) {
    return cells_[static_cast<std::size_t>(y + offset_) * static_cast<std::size_t>(side_) +
                  static_cast<std::size_t>(x + offset_)];
  }

  int maxSize_, side_, offset_;
  std::vector<Cell> cells_;
  std::vector<Step> history_;
  Box box_{0, 0, 0, 0};
  // While this is true `box_` means nothing: Fits then starts from the word's own bounds, so the
  // zeros do not stretch the box towards the origin.
  bool empty_ = true;
};

// Depth-first search over crossings, best-looking placements first, keeping
// the smallest grid (area, then the squarer one) found within the budget.
class LayoutSearch {
 public:
  // Keeps a reference to the caller's words, which must outlive the search. Use one object for one
  // Run: the board, the order and the budget are not reset afterwards.
  LayoutSearch(std::vector<SourceWord>& words, int maxSize) : words_(words), board_(maxSize) {}

  // Slots for every word, or nothing when no layout was found.
  std::optional<std::vector<Slot>> Run(std::string& why) {
    // Slots stay indexed like the words, whatever order they are placed in, so callers can pair
    // the two lists directly.
    slots_.assign(words_.size(), Slot{});
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (!words_[i].pin) {
        free.push_back(i);
        continue;
      }
      int crossings;
      Board::Box box;
      // Pins are the author's word (the first levels keep the layout saved
      // progress was made on): only size and crossings are held against them.
      if (!board_.Fits(words_[i], *words_[i].pin, true, false, crossings, box)) {
        why = fmt::format("the pinned word \"{}\" does not fit at ({}, {}) (outside the size, or a crossing "
                          "that disagrees)",
                          words_[i].text, words_[i].pin->x, words_[i].pin->y);
        return std::nullopt;
      }
      board_.Put(words_[i], *words_[i].pin, box);
      slots_[i] = *words_[i].pin;
      placed_.push_back(i);
    }
    // Set once the pins are down and before the search: a pin names a fixed cell of the grid, so
    // the free words may no longer spread to negative coordinates.
    fromOrigin_ = !placed_.empty();
    // Longest first; every word must share a letter with some word before it,
    // or it could never cross into the crossword.
    std::stable_sort(free.begin(), free.end(),
                     [&](std::size_t a, std::size_t b) { return words_[a].ids.size() > words_[b].ids.size(); });
    std::vector<std::size_t> chain = placed_;
    while (!free.empty()) {
      auto next = free.begin();
      if (!chain.empty()) {
        // Takes the longest remaining word that shares a letter with one already in the chain.
        // `free` stays sorted because erase keeps the order. Without pins the first pick is simply
        // the longest word.
        next = std::find_if(free.begin(), free.end(), [&](std::size_t w) {
          return std::any_of(chain.begin(), chain.end(), [&](std::size_t c) { return ShareLetter(w, c); });
        });
        // When this word is not found, none of the remaining ones can ever cross into the chain,
        // so the level fails before any search is spent on it. The message names the longest of
        // them.
        if (next == free.end()) {
          why = fmt::format("\"{}\" shares no letter with the other words", words_[free.front()].text);
          return std::nullopt;
        }
      }
      order_.push_back(*next);
      chain.push_back(*next);
      free.erase(next);
    }
    used_.assign(words_.size(), false);
    Search(0);
    if (!best_) {
      // A budget above 0 shows that the search ended by itself, so nothing it would try fits. A
      // layout found before the budget ran out is still returned below, though a smaller one may
      // exist.
      why = budget_ <= 0 ? "no layout found within the search's bounds" : "no layout fits";
      return std::nullopt;
    }
    return best_;
  }

 private:
  using Score = std::tuple<int, int>;  // area, longer side

  bool ShareLetter(std::size_t a, std::size_t b) const {
    for (int x : words_[a].ids)
      if (std::find(words_[b].ids.begin(), words_[b].ids.end(), x) != words_[b].ids.end()) return true;
    return false;
  }

  // Tuples compare area first and longer side second: 3 x 4 gives (12, 4) and beats 2 x 6 with
  // (12, 6).
  static Score ScoreOf(const Board::Box& box) {
    const int w = box.maxX - box.minX + 1, h = box.maxY - box.minY + 1;
    return {w * h, std::max(w, h)};
  }

  // Each step may place any word still to place (a word may only find its
  // crossing once another is down), best-looking placements first.
  void Search(std::size_t depth) {
    if (depth == order_.size()) {
      // Without pins each word after the first is placed across an earlier one, so the crossword
      // is in one piece by construction and the test is left out.
      if (fromOrigin_ && !Connected()) return;
      // No comparison is needed here: the last placement was checked against the best score just
      // before it was made. When all words are pinned this is reached at depth 0 with no earlier
      // best.
      best_ = slots_;
      bestScore_ = current_;
      return;
    }
    struct Candidate {
      std::size_t word;
      Slot slot;
      Board::Box box;
      Score score;
    };
    std::vector<Candidate> candidates;
    auto consider = [&](std::size_t w, const Slot& slot, bool needCrossing) {
      int crossings;
      Board::Box box;
      if (!board_.Fits(words_[w], slot, fromOrigin_, true, crossings, box)) return;
      if (needCrossing && crossings == 0) return;
      // Crossing two placed words offers the same slot once for each of them. Without this test
      // the copies would use up budget on the same branch.
      if (std::any_of(candidates.begin(), candidates.end(),
                      [&](const Candidate& c) { return c.word == w && c.slot == slot; }))
        return;
      const Score score = ScoreOf(box);
      // Adding words never shrinks the box, so a branch that already matches the best score cannot
      // beat it. Equal scores are dropped as well, which keeps the layout found first.
      if (best_ && score >= *bestScore_) return;  // grids only grow
      candidates.push_back({w, slot, box, score});
    };
    if (placed_.empty()) {
      // Any connected layout can be grown from any of its words: the longest goes first.
      consider(order_.front(), Slot{0, 0, false}, false);
    } else {
      for (std::size_t w : order_) {
        if (used_[w]) continue;
        const auto& word = words_[w];
        for (std::size_t p : placed_) {
          const auto& other = words_[p];
          const Slot& at = slots_[p];
          for (std::size_t i = 0; i < other.ids.size(); ++i)
            for (std::size_t j = 0; j < word.ids.size(); ++j) {
              if (other.ids[i] != word.ids[j]) continue;
              const int step = static_cast<int>(i), back = static_cast<int>(j);
              // Lays the new word at right angles to the placed one so that the equal letters
              // meet. With FISH across from (2, 5), its S lies at (4, 5); WISE has its S at index
              // 2, so it goes down from (4, 3).
              consider(w, at.vertical ? Slot{at.x - back, at.y + step, false} : Slot{at.x + step, at.y - back, true},
                       true);
            }
        }
      }
    }
    // Small grids first gives a good score early, which lets the later branches be cut sooner. The
    // stable sort leaves ties in the order they were found, so the result does not depend on the
    // library.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    const auto saved = current_;
    for (const auto& c : candidates) {
      // One budget is shared by the whole search, and each candidate looked at costs 1, even one
      // skipped on the next line. Once it is spent the callers still undo their own placements as
      // they unwind.
      if (budget_-- <= 0) return;
      // Tested again because a deeper call may have found a better layout since this list was
      // made.
      if (best_ && c.score >= *bestScore_) continue;
      board_.Put(words_[c.word], c.slot, c.box);
      slots_[c.word] = c.slot;
      placed_.push_back(c.word);
      used_[c.word] = true;
      current_ = c.score;
      Search(depth + 1);
      // Undoes the placement in full, so the next candidate starts from the board, lists and score
      // this call began with. A new piece of search state must be restored here too.
      used_[c.word] = false;
      placed_.pop_back();
      board_.Remove();
      current_ = saved;
    }
  }

  // Pinned words may sit apart; the whole crossword must still be one piece.
  bool Connected() const {
    const std::size_t n = words_.size();
    std::vector<bool> reached(n, false);
    // Spreads out from word 0, which exists because ReadLevel refuses an empty list. Words count
    // as joined when they share a cell; pins that merely lie side by side do not.
    std::vector<std::size_t> todo{0};
    reached[0] = true;
    auto cells = [&](std::size_t w) {
      WordData data;
      data.word = words_[w].text;
      data.startPosition = {slots_[w].x, slots_[w].y};
      data.vertical = slots_[w].vertical;
      return WordCells(data);
    };
    while (!todo.empty()) {
      const auto a = todo.back();
      todo.pop_back();
      const auto ca = cells(a);
      for (std::size_t b = 0; b < n; ++b) {
        if (reached[b]) continue;
        const auto cb = cells(b);
        if (std::any_of(ca.begin(), ca.end(),
                        [&](const Vector2Int& c) { return std::find(cb.begin(), cb.end(), c) != cb.end(); })) {
          reached[b] = true;
          todo.push_back(b);
        }
      }
    }
    return std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
  }

  std::vector<SourceWord>& words_;
  Board board_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> placed_, order_;
  std::vector<bool> used_;
  bool fromOrigin_ = false;
  // Belongs to one search and therefore to one level, so a hard level takes nothing from the next.
  int budget_ = kLayoutSearchBudget;
  Score current_{0, 0};
  std::optional<std::vector<Slot>> best_;
  std::optional<Score> bestScore_;
};

std::string WordList(const std::vector<SourceWord>& words) {
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "\"" : ", \"") + w.text + "\"";
  return list;
}

// Throws at the first thing wrong, including the JSON library's own exceptions for a missing field
// or a wrong type, so callers must catch std::exception. What it returns has at least one word,
// and each word has letters and a hint.
SourceLevel ReadLevel(const Json& l) {
  if (!l.is_object()) throw serialization::SaveReadError("a level is a JSON object");
  OnlyKeys(l, {"image", "unlocked", "words"}, "");
  SourceLevel level;
  level.image = l.at("image").get<std::string>();
  if (auto it = l.find("unlocked"); it != l.end()) {
    if (it->is_number_integer()) {
      level.unlockedCount = it->get<int>();
      if (level.unlockedCount < 0) throw serialization::SaveReadError("\"unlocked\" is below 0");
    } else if (it->is_array()) {
      std::vector<Vector2Int> cells;
      for (const auto& c : *it) cells.push_back(ReadCell(c));
      level.unlockedCells = std::move(cells);
    } else {
      throw serialization::SaveReadError("\"unlocked\" is a count or a list of [x, y] cells");
    }
  }
  const auto& words = l.at("words");
  if (!words.is_array() || words.empty()) throw serialization::SaveReadError("\"words\" is not a list of words");
  // The search's cost grows with the words; a crossword of a picture has a handful.
  if (words.size() > kMaxWordsPerLevel)
    throw serialization::SaveReadError(fmt::format("more than {} words", kMaxWordsPerLevel));
  // Letter numbers are shared by the words of this level and mean nothing outside it. FISH becomes
  // 0, 1, 2, 3 and then SHIP becomes 2, 3, 1, 4.
  std::map<std::string, int> ids;
  for (const auto& w : words) {
    if (!w.is_object()) throw serialization::SaveReadError("a word is a JSON object");
    SourceWord word;
    word.text = w.at("word").get<std::string>();
    const std::string where = fmt::format("word \"{}\": ", word.text);
    OnlyKeys(w, {"word", "hint", "at", "vertical", "letters"}, where);
    word.hint = w.at("hint").get<std::string>();
    try {
      word.chars = Characters(word.text);
      // Called for its exception alone, to refuse a hint that is not UTF-8; the result is not
      // needed. The catch adds which word was at fault.
      Characters(word.hint);
    } catch (const serialization::SaveReadError& e) {
      throw serialization::SaveReadError(where + e.what());
    }
    if (word.chars.empty()) throw serialization::SaveReadError("a word is empty");
    if (word.hint.empty()) throw serialization::SaveReadError(where + "the hint is empty");
    for (const auto& c : word.chars) {
      if (IsCombiningMark(c))
        throw serialization::SaveReadError(where + "it holds a combining mark; write the letter precomposed");
      // emplace leaves a known letter alone and returns its old number, while a new one gets the
      // count of letters seen so far.
      word.ids.push_back(ids.emplace(c, static_cast<int>(ids.size())).first->second);
    }
    const bool vertical = w.contains("vertical") && w.at("vertical").get<bool>();
    if (auto at = w.find("at"); at != w.end()) {
      const auto cell = ReadCell(*at);
      word.pin = Slot{cell.x, cell.y, vertical};
    } else if (w.contains("vertical")) {
      // Without a pin the search chooses the direction, so `vertical` would have no effect. Even a
      // value of false is refused.
      throw serialization::SaveReadError(where + "\"vertical\" goes with \"at\"");
    }
    if (auto letters = w.find("letters"); letters != w.end()) word.letters = letters->get<std::string>();
    // The word's text is its identity in the save, so two equal words in a level could not be told
    // apart there.
    for (const auto& other : level.words)
      if (other.text == word.text) throw serialization::SaveReadError(where + "the level has this word twice");
    level.words.push_back(std::move(word));
  }
  return level;
}

// The script of `alphabet` that holds most of the word's letters.
const std::vector<std::string>& ScriptFor(const SourceWord& word, const std::vector<std::vector<std::string>>& scripts) {
  // A word with no letter in any script gets the first one, and a tie goes to the earlier script.
  // `scripts` must not be empty, and the returned reference points into it.
  std::size_t best = 0, bestCount = 0;
  for (std::size_t s = 0; s < scripts.size(); ++s) {
    std::size_t count = 0;
    for (const auto& c : word.chars) count += std::count(scripts[s].begin(), scripts[s].end(), c) > 0 ? 1 : 0;
    if (count > bestCount) best = s, bestCount = count;
  }
  return scripts[best];
}

}  // namespace

// Each string is one script, and the decoy buttons of a word are drawn from a single script, which
// is why the two kana sets stand apart. An unknown locale gives an empty list, which BuildPack
// reports unless the source brings its own alphabet.
std::vector<std::string> LocaleAlphabet(std::string_view locale) {
  static const std::string latin = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const std::map<std::string, std::vector<std::string>, std::less<>> tables = {
      {"en", {latin}},
      {"nl", {latin}},
      {"fr", {latin + "ÀÂÇÉÈÊËÎÏÔÙÛ"}},
      {"de", {latin + "ÄÖÜ"}},
      {"es", {latin + "ÑÁÉÍÓÚ"}},
      {"it", {latin + "ÀÈÉÌÒÙ"}},
      {"pt", {latin + "ÁÂÃÀÇÉÊÍÓÔÕÚ"}},
      {"da", {latin + "ÆØÅ"}},
      {"no", {latin + "ÆØÅ"}},
      {"se", {latin + "ÅÄÖ"}},
      {"tr", {"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ"}},
      {"ru", {"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"}},
      {"jp",
       {"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽ",
        "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンガギグゲゴザジズゼゾダデドバビブベボパピプペポ"}},
      {"ar", {"ابتثجحخدذرزسشصضطظعغفقكلمنهوية"}},
  };
  auto it = tables.find(locale);
  return it == tables.end() ? std::vector<std::string>{} : it->second;
}

PackBuild BuildPack(std::string_view text, int buttonCount) {
  PackBuild result;
  // The last argument turns parse exceptions off, so broken JSON comes back as a discarded value
  // and is reported like other errors.
  auto doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    result.errors.push_back("cannot be read: not a JSON object");
    return result;
  }
  std::string locale;
  int maxSize = kDefaultMaxSize;
  std::uint64_t seed = 0;
  std::vector<std::vector<std::string>> scripts;
  try {
    OnlyKeys(doc, {"locale", "maxSize", "seed", "alphabet", "levels"}, "");
    locale = doc.at("locale").get<std::string>();
    if (doc.contains("maxSize")) maxSize = doc.at("maxSize").get<int>();
    if (maxSize < 1 || maxSize > 30) throw serialization::SaveReadError("\"maxSize\" lies outside 1..30");
    if (doc.contains("seed")) seed = doc.at("seed").get<std::uint64_t>();
    std::vector<std::string> alphabet;
    if (auto it = doc.find("alphabet"); it != doc.end())
      alphabet = it->is_string() ? std::vector<std::string>{it->get<std::string>()}
                                 : it->get<std::vector<std::string>>();
    else
      alphabet = LocaleAlphabet(locale);
    // Split into characters so that a decoy is drawn as a whole letter and not as a single byte.
    // Refusing an empty script here keeps the later draw from dividing by zero.
    for (const auto& script : alphabet) {
      scripts.push_back(Characters(script));
      if (scripts.back().empty()) throw serialization::SaveReadError("an alphabet is empty");
    }
    if (scripts.empty())
      throw serialization::SaveReadError(
          fmt::format("no built-in alphabet for locale \"{}\"; give one in \"alphabet\"", locale));
    if (!doc.at("levels").is_array()) throw serialization::SaveReadError("\"levels\" is not a list");
  } catch (const std::exception& e) {
    result.errors.push_back(fmt::format("cannot be read: {}", e.what()));
    return result;
  }

  OrderedJson levels = OrderedJson::array();
  const auto& sources = doc.at("levels");
  for (std::size_t index = 0; index < sources.size(); ++index) {
    // Counts the levels that fail as well, so a message points to the right place in the source.
    // This leaves no gap in the numbering, since an error means no pack is returned.
    const std::size_t position = index + 1;
    auto error = [&](const std::string& what) { result.errors.push_back(fmt::format("level {}: {}", position, what)); };
    SourceLevel level;
    try {
      level = ReadLevel(sources[index]);
    } catch (const std::exception& e) {
      error(e.what());
      continue;
    }
    std::string why;
    auto slots = LayoutSearch(level.words, maxSize).Run(why);
    if (!slots) {
      error(fmt::format("cannot lay out {} within {} x {}: {}", WordList(level.words), maxSize, maxSize, why));
      continue;
    }
    // Without pins the grid starts at the crossword's corner, and lies wider
    // than tall: the board's band on the portrait screen is a wide strip.
    const bool pinned = std::any_of(level.words.begin(), level.words.end(), [](const auto& w) { return w.pin; });
    if (!pinned) {
      int minX = 0, minY = 0, maxX = 0, maxY = 0;  // the first word sits at the origin
      for (std::size_t i = 0; i < level.words.size(); ++i) {
        const auto& s = (*slots)[i];
        const int n = static_cast<int>(level.words[i].chars.size()) - 1;
        minX = std::min(minX, s.x), minY = std::min(minY, s.y);
        maxX = std::max(maxX, s.x + (s.vertical ? 0 : n)), maxY = std::max(maxY, s.y + (s.vertical ? n : 0));
      }
      // Swapping x with y and flipping the direction mirrors the layout along its diagonal and
      // keeps the crossings. A crossword 4 wide and 7 tall becomes 7 wide and 4 tall; a square one
      // stays.
      if (maxY - minY > maxX - minX)
        for (auto& s : *slots) s = Slot{s.y, s.x, !s.vertical};
    }
    // Measured afresh, because the turn above may have exchanged width and height.
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (std::size_t w = 0; w < level.words.size(); ++w) {
      const auto& s = (*slots)[w];
      const int n = static_cast<int>(level.words[w].chars.size()) - 1;
      const int ex = s.x + (s.vertical ? 0 : n), ey = s.y + (s.vertical ? n : 0);
      minX = first ? s.x : std::min(minX, s.x), minY = first ? s.y : std::min(minY, s.y);
      maxX = first ? ex : std::max(maxX, ex), maxY = first ? ey : std::max(maxY, ey);
      first = false;
    }
    // Pins name fixed cells of the grid, so nothing is shifted and the size counts from 0: words
    // that span columns 2 to 6 make a grid 7 wide. Without pins, columns -2 to 4 move to 0 to 6,
    // also 7 wide.
    if (pinned) minX = minY = 0;
    for (auto& s : *slots) s.x -= minX, s.y -= minY;

    // Each level has its own sequence, so changing one level leaves the letters of the others
    // alone as long as their positions stay. Within a level the draws go first to the given cells
    // and then to the words in order, so an added or removed draw changes what comes after it.
    SplitMix random(seed * 0x100000001B3ull + position);
    // The cells of the level in word order, each once, and which words hold each.
    std::vector<Vector2Int> cells;
    // Runs in parallel with `cells`. A crossing lists both of its words, so showing it counts
    // towards each.
    std::vector<std::vector<std::size_t>> holders;
    for (std::size_t w = 0; w < level.words.size(); ++w) {
      WordData data;
      data.word = level.words[w].text;
      data.startPosition = {(*slots)[w].x, (*slots)[w].y};
      data.vertical = (*slots)[w].vertical;
      for (const auto& c : WordCells(data)) {
        auto it = std::find(cells.begin(), cells.end(), c);
        if (it == cells.end()) {
          cells.push_back(c);
          holders.push_back({w});
        } else {
          holders[static_cast<std::size_t>(it - cells.begin())].push_back(w);
        }
      }
    }
    std::vector<std::string> unlocked;
    if (level.unlockedCells) {
      for (const auto& c : *level.unlockedCells) {
        if (std::find(cells.begin(), cells.end(), c) == cells.end()) {
          error(fmt::format("the given cell [{}, {}] is no letter cell of the level", c.x, c.y));
          continue;
        }
        unlocked.push_back(CellKey(c.x, c.y));
      }
    } else if (level.unlockedCount > 0) {
      // Given cells, never every cell of a word: each word is still the player's to find.
      std::vector<std::size_t> order(cells.size());
      // Shuffles indexes instead of the cells themselves, so `cells` and `holders` stay in step.
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      random.Shuffle(order);
      std::vector<std::size_t> shown(level.words.size(), 0);
      for (std::size_t i : order) {
        if (static_cast<int>(unlocked.size()) == level.unlockedCount) break;
        // Refuses a cell that would complete any word through it: a four-letter word with 3
        // letters shown gets no fourth, and a one-letter word is never shown. The counts only
        // grow, so a refused cell stays refused and one pass is enough.
        const bool completes = std::any_of(holders[i].begin(), holders[i].end(), [&](std::size_t w) {
          return shown[w] + 1 >= level.words[w].chars.size();
        });
        if (completes) continue;
        for (std::size_t w : holders[i]) ++shown[w];
        unlocked.push_back(CellKey(cells[i].x, cells[i].y));
      }
      if (static_cast<int>(unlocked.size()) < level.unlockedCount)
        error(fmt::format("{} given cells would give a whole word away; at most {} fit", level.unlockedCount,
                          unlocked.size()));
    }

    OrderedJson words = OrderedJson::array();
    for (std::size_t w = 0; w < level.words.size(); ++w) {
      const auto& word = level.words[w];
      std::string letters;
      if (word.letters) {
        letters = *word.letters;
      } else {
        const int length = static_cast<int>(word.chars.size());
        // Applies to generated buttons; letters given by the author are left to the pack check at
        // the end. Past this point buttonCount - length is not negative.
        if (length > buttonCount) {
          error(fmt::format("word \"{}\": {} letters, the panel has {} buttons", word.text, length, buttonCount));
          continue;
        }
        // Starts from the word's own letters, repeats included, so a word with two S gets two S
        // buttons.
        auto buttons = word.chars;
        const auto& script = ScriptFor(word, scripts);
        // Decoys fill only the room left: a 12-letter word on 14 buttons gets at most 2. A decoy
        // may equal a letter of the word or another decoy.
        for (int d = 0; d < std::min(kDecoyLetters, buttonCount - length); ++d)
          buttons.push_back(script[random.Below(script.size())]);
        random.Shuffle(buttons);
        for (const auto& b : buttons) letters += b;
      }
      // The ordered JSON type writes fields in the order they are set here, so moving these lines
      // changes the bytes of the pack.
      OrderedJson out;
      out["word"] = word.text;
      out["letters"] = letters;
      out["startPosition"] = {{"x", (*slots)[w].x}, {"y", (*slots)[w].y}};
      out["vertical"] = (*slots)[w].vertical;
      out["hint"] = word.hint;
      words.push_back(std::move(out));
    }
    OrderedJson out;
    out["level"] = position;
    out["image"] = level.image;
    out["unlockedLetters"] = unlocked;
    out["gridSize"] = {{"x", maxX - minX + 1}, {"y", maxY - minY + 1}};
    out["words"] = std::move(words);
    levels.push_back(std::move(out));
  }
  // Stops before the pack check, because failed levels and words were left out above and checking
  // the remainder would tell the author nothing reliable.
  if (!result.errors.empty()) return result;

  OrderedJson pack;
  pack["locale"] = locale;
  pack["levels"] = std::move(levels);
  // The check below reads these exact bytes, so it covers the written form as well as the values
  // it was made from.
  std::string bytes = pack.dump(2) + "\n";
  // What the game will say of the pack: its errors are the builder's faults,
  // its warnings (pinned buttons short of a letter) the author's to look at.
  std::vector<LevelProblem> problems;
  // The content directory stays empty, which leaves out the authoring checks on pictures;
  // RunPackCheck is where they can be turned on.
  CheckOptions options;
  options.buttonCount = buttonCount;
  CheckPack(bytes, options, problems);
  for (const auto& problem : problems) (problem.warning ? result.warnings : result.errors).push_back(problem.Text());
  // Filled only without errors, so a caller never receives a faulty pack. Warnings do not hold it
  // back.
  if (result.errors.empty()) result.pack = std::move(bytes);
  return result;
}

// Returns 0 once the pack is written and 1 on failure. The output path is not touched until the
// build has succeeded, so a failed build leaves an earlier pack in place.
int RunPackBuild(const std::filesystem::path& source, const std::filesystem::path& out, std::ostream& err) {
  std::string text;
  try {
    text = engine::ReadRegularFile(source, 64u << 20);
  } catch (const std::exception& e) {
    err << source.string() << ": cannot be read: " << e.what() << "\n";
    return 1;
  }
  const auto built = BuildPack(text);
  // Printed before the result is known, so warnings are seen after a successful build too.
  for (const auto& warning : built.warnings) err << source.string() << ": " << warning << "\n";
  for (const auto& error : built.errors) err << source.string() << ": " << error << "\n";
  if (!built.ok()) return 1;
  try {
    engine::WriteFileAtomic(out, built.pack);
  } catch (const std::exception& e) {
    err << out.string() << ": cannot be written: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Writes its findings to `out` and returns 0 when there are no errors, even if there are warnings.
// Passing a content directory adds the authoring checks; an empty path leaves them off.
int RunPackCheck(const std::filesystem::path& file, const std::filesystem::path& contentDir, std::ostream& out) {
  std::string text;
  try {
    text = engine::ReadRegularFile(file, 64u << 20);
  } catch (const std::exception& e) {
    out << file.string() << ": cannot be read: " << e.what() << "\n";
    return 1;
  }
  CheckOptions options;
  options.contentDir = contentDir;
  std::vector<LevelProblem> problems;
  std::shared_ptr<Levels> pack;
  try {
    pack = CheckPack(text, options, problems);
  } catch (const serialization::SaveReadError& e) {
    out << file.string() << ": cannot be read: " << e.what() << "\n";
    return 1;
  }
  bool clean = true;
  // A pack without levels has no level problems to list, so it would pass if this were not tested
  // on its own.
  if (pack->levels.empty()) {
    out << file.string() << ": the pack has no level\n";
    clean = false;
  }
  for (const auto& problem : problems) {
    out << file.string() << ": " << problem.Text() << "\n";
    // One error turns the result false for good, while a warning leaves it as it was. The loop
    // goes on so that the whole list is printed.
    clean = clean && problem.warning;
  }
  return clean ? 0 : 1;
}

}  // namespace kelvash::game
