/*
 * Turns the JSON text of a level pack into levels and decides which of them can be played.
 * LoadLevels calls CheckPack, which has ParseLevels read the text through PackReader and then runs
 * CheckLevelProblems on each level that could be read. A bad level stays in the list marked as
 * skipped, so a level's place in the list remains its number, counted from 1, and
 * PlayableLevelFrom steps over it. Only a fault in the pack as a whole throws, and LoadLevels
 * turns that into an empty pack.
 */
#include "kelvash/game/levels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "kelvash/serialization/read_error.h"

namespace kelvash::game {

using serialization::SaveReadError;

// Nothing separates the two numbers, so (1, 11) and (11, 1) both give "111". CheckLevelProblems
// reports a level in which two letter cells end up with the same key.
std::string CellKey(int x, int y) { return std::to_string(x) + std::to_string(y); }

namespace {

// Length of the UTF-8 sequence starting at `s[i]`, or 0 when it is not one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (b < 0x80) return 1;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so the ranges
  // leave them out. For the bytes C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, with
  // length 2.
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is refused before the loop could read past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Throws at the first bad byte, after the characters before it have already been passed on. A
// caller that collects them must drop its partial result, as Characters does by letting the
// exception through.
template <class Each>
void ForEachCharacter(std::string_view s, Each&& each) {
  for (std::size_t i = 0; i < s.size();) {
    const auto n = SequenceLength(s, i);
    if (n == 0) throw SaveReadError(fmt::format("not UTF-8 at byte {}", i));
    each(s.substr(i, n));
    i += n;
  }
}

}  // namespace

std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> out;
  ForEachCharacter(utf8, [&](std::string_view c) { out.emplace_back(c); });
  return out;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t n = 0;
  ForEachCharacter(utf8, [&](std::string_view) { ++n; });
  return n;
}

// The cells come in letter order, one per character and not per byte. A vertical word of three
// letters starting at (2, 3) takes (2, 3), (2, 4) and (2, 5). A word that is not UTF-8 throws from
// the count.
std::vector<Vector2Int> WordCells(const WordData& word) {
  std::vector<Vector2Int> cells;
  const auto length = static_cast<int>(CharacterCount(word.word));
  cells.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i)
    cells.push_back(word.vertical ? Vector2Int{word.startPosition.x, word.startPosition.y + i}
                                  : Vector2Int{word.startPosition.x + i, word.startPosition.y});
  return cells;
}

namespace {

// The characters of a text as views into it; nothing when it is not UTF-8.
bool SplitCharacters(std::string_view s, std::vector<std::string_view>& out, std::string& error) {
  // Clearing first lets one vector serve word after word without a new allocation. The views point
  // into the text, so it must outlive them; after a failure the vector holds just the characters
  // before the bad byte.
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : SequenceLength(s, i);
    if (n == 0) {
      error = fmt::format("not UTF-8 at byte {}", i);
      return false;
    }
    out.push_back(s.substr(i, n));
    i += n;
  }
  return true;
}

}  // namespace

// A warning on a word of level 3 reads: level 3: word "CAT": warning: and then the reason.
std::string LevelProblem::Text() const {
  std::string text = fmt::format("level {}: ", level);
  if (word) text += fmt::format("word \"{}\": ", *word);
  if (warning) text += "warning: ";
  return text + what;
}

namespace {

// A picture name is a plain file name: nothing that climbs out of the
// pictures folder or into another one.
bool PlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

// Gathers problems instead of stopping at the first, so an author sees them together. The position
// counts from 1. The picture and the hint are checked only when a content folder is given, which
// is how authoring differs from loading in the game.
std::vector<LevelProblem> CheckLevelProblems(const Level& level, std::size_t position, const CheckOptions& options) {
  std::vector<LevelProblem> problems;
  auto levelError = [&](std::string what) { problems.push_back({position, std::nullopt, std::move(what), false}); };
  auto wordProblem = [&](const std::string& word, std::string what, bool warning = false) {
    problems.push_back({position, word, std::move(what), warning});
  };

  if (level.level != static_cast<int>(position))
    levelError(fmt::format("its number is {} but it stands at position {}", level.level, position));
  const bool gridOk = level.gridSize.x > 0 && level.gridSize.y > 0;
  if (!gridOk) levelError(fmt::format("its grid is {} x {}", level.gridSize.x, level.gridSize.y));
  if (level.words.empty()) levelError("it has no word");
  const bool authoring = !options.contentDir.empty();
  if (authoring) {
    if (level.image.empty()) levelError("it names no picture");
    else if (!PlainFileName(level.image))
      levelError(fmt::format("the picture name \"{}\" is not a plain file name", level.image));
    else {
      // With an error code the file test does not throw: a folder that cannot be read simply
      // counts as a missing picture.
      std::error_code ec;
      const auto picture = options.contentDir / "Assets/Texture/Levels" / level.image;
      if (!std::filesystem::is_regular_file(picture, ec))
        levelError(fmt::format("the picture \"{}\" is not in {}", level.image, picture.parent_path().string()));
    }
  }

  // Levels are small: flat lists searched in order beat any map here.
  struct Placed {
    // Entries borrow from the level: the letter is a view into a word's text and the word pointer
    // aims at that text, so the list must not outlive the level.
    Vector2Int at;
    std::string_view letter;
    std::uint32_t code;
    const std::string* word;
  };
  std::vector<Placed> placed;
  // Cell keys written into small buffers: a level's check makes no text per cell.
  struct Key {
    // The 24 bytes are exactly the three 64-bit numbers that the comparison copies out, so a
    // change of size has to be made in both places.
    std::array<char, 24> text;  // zero after the digits, so whole buffers compare
    std::uint8_t length;
    Vector2Int at;
    std::string_view view() const { return {text.data(), length}; }
    bool operator==(const Key& o) const {
      std::uint64_t a[3], b[3];
      std::memcpy(a, text.data(), sizeof a);
      std::memcpy(b, o.text.data(), sizeof b);
      return length == o.length && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
  };
  auto keyOf = [](Vector2Int at) {
    Key key{};
    // Twelve characters hold any 32-bit int, the longest being "-2147483648" with eleven, and at
    // least twelve remain for y. The cell (4, 12) becomes "412" with length 3.
    auto end = std::to_chars(key.text.data(), key.text.data() + 12, at.x).ptr;
    end = std::to_chars(end, key.text.data() + key.text.size(), at.y).ptr;
    key.length = static_cast<std::uint8_t>(end - key.text.data());
    key.at = at;
    return key;
  };
  std::vector<Key> keys;
  std::vector<std::string_view> letters, offered, scratch;
  std::vector<std::uint32_t> offeredCodes, wordCodes, inOrder;
  std::string error;

  for (std::size_t w = 0; w < level.words.size(); ++w) {
    const auto* entry = level.words[w].get();
    if (!entry) {
      levelError("it has an empty word entry");
      continue;
    }
    // The hint is split last, so scratch holds its characters for the empty-hint test below. Text
    // that is not UTF-8 ends the checks of this word, since its letters cannot be counted.
    if (!SplitCharacters(entry->word, letters, error) || !SplitCharacters(entry->letters, offered, error) ||
        !SplitCharacters(entry->hint, scratch, error)) {
      wordProblem(entry->word, error);
      continue;
    }
    if (letters.empty()) {
      wordProblem(entry->word, "the word is empty");
      continue;
    }
    if (authoring && scratch.empty()) wordProblem(entry->word, "the hint is empty");
    bool twice = false;
    // Looking only at earlier words reports a pair once, on the later word.
    for (std::size_t o = 0; o < w && !twice; ++o) twice = level.words[o] && level.words[o]->word == entry->word;
    if (twice) wordProblem(entry->word, "the level has this word twice");

    if (static_cast<int>(offered.size()) > options.buttonCount)
      wordProblem(entry->word, fmt::format("{} letters offered, the panel has {} buttons", offered.size(),
                                           options.buttonCount));
    // A letter missing from the buttons can still be bought, so the word can
    // be finished; the author should hear of it all the same.
    // Letters as numbers (their bytes, left-aligned: the same order as the texts).
    auto code = [](std::string_view c) {
      // "A" becomes 0x41000000 and the bytes C3 A9 become 0xC3A90000. A character has one to four
      // bytes, so the final shift is 24 bits at most and stays defined for a 32-bit number.
      std::uint32_t v = 0;
      for (unsigned char b : c) v = (v << 8) | b;
      return v << (8 * (4 - c.size()));
    };
    offeredCodes.clear();
    wordCodes.clear();
    for (auto c : offered) offeredCodes.push_back(code(c));
    for (auto c : letters) wordCodes.push_back(code(c));
    // The copy is taken before the sort, because the placing loop below needs each code at its
    // letter's own index.
    inOrder = wordCodes;
    std::sort(offeredCodes.begin(), offeredCodes.end());
    std::sort(wordCodes.begin(), wordCodes.end());
    // Both lists must be sorted for this test, and repeats count: "ABBA" needs two of each letter,
    // so the offered "ABCA" fails for want of a second B. It is passed as a warning, which does
    // not make the level skipped.
    if (!std::includes(offeredCodes.begin(), offeredCodes.end(), wordCodes.begin(), wordCodes.end()))
      wordProblem(entry->word, fmt::format("the offered letters \"{}\" cannot spell it", entry->letters), true);
    // Without a usable grid each letter would be reported as outside it, hiding the one real
    // cause.
    if (!gridOk) continue;

    for (std::size_t i = 0; i < letters.size(); ++i) {
      const int step = static_cast<int>(i);
      const Vector2Int at = entry->vertical ? Vector2Int{entry->startPosition.x, entry->startPosition.y + step}
                                            : Vector2Int{entry->startPosition.x + step, entry->startPosition.y};
      if (at.x < 0 || at.y < 0 || at.x >= level.gridSize.x || at.y >= level.gridSize.y) {
        wordProblem(entry->word, fmt::format("letter {} at ({}, {}) is outside the {} x {} grid", i + 1, at.x, at.y,
                                             level.gridSize.x, level.gridSize.y));
        // One report per word is enough; the remaining letters of this word are neither placed nor
        // compared.
        break;
      }
      // A cell that is already taken is a crossing, which is fine when both words have the same
      // letter there. It is not placed twice, so the key test below only meets cells that are new
      // and cannot clash with themselves.
      auto same = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.at == at; });
      if (same != placed.end()) {
        if (same->code != inOrder[i])
          wordProblem(entry->word, fmt::format("it crosses \"{}\" at ({}, {}) with \"{}\" against \"{}\"",
                                               *same->word, at.x, at.y, letters[i], same->letter));
        continue;
      }
      placed.push_back({at, letters[i], inOrder[i], &entry->word});
      const Key key = keyOf(at);
      // Equal keys here mean two different cells, such as (1, 11) and (11, 1). Saved progress
      // names cells by key alone, so unlocking one would show the other as well.
      auto clash = std::find(keys.begin(), keys.end(), key);
      if (clash != keys.end()) {
        wordProblem(entry->word, fmt::format("cells ({}, {}) and ({}, {}) share the key \"{}\"", clash->at.x,
                                             clash->at.y, at.x, at.y, key.view()));
        continue;
      }
      keys.push_back(key);
    }
  }
  // A given cell that is no letter cell shows nothing; harmless, but a slip.
  if (gridOk)
    for (const auto& key : level.unlockedLetters)
      if (std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return k.view() == key; }))
        problems.push_back({position, std::nullopt,
                            fmt::format("the given cell \"{}\" is no letter cell of the level", key), true});
  return problems;
}

// Gives the first problem that is not a warning, in the order the checks ran, or nothing when the
// level can be played.
std::optional<std::string> CheckLevel(const Level& level, std::size_t position, int buttonCount) {
  CheckOptions options;
  options.buttonCount = buttonCount;
  for (const auto& problem : CheckLevelProblems(level, position, options))
    if (!problem.warning) return problem.word ? fmt::format("word \"{}\": {}", *problem.word, problem.what) : problem.what;
  return std::nullopt;
}

namespace {

// Reads a pack straight from the parser's events into levels, with no
// document in between: start-up reads the pack in little more than the time
// a plain parse takes. A level whose own fields are misshapen is kept as a
// skipped placeholder with the reason.
class PackReader {
 public:
  using Json = nlohmann::json;

  // The parser calls the public methods below in document order. A false return stops it, and
  // fatal_ is set wherever one is returned. The list for unreadable levels may be null, in which
  // case the reasons are dropped.
  PackReader(Levels& pack, std::vector<std::pair<std::size_t, std::string>>* unreadable)
      : pack_(pack), unreadable_(unreadable) {}

  // Why the whole text is not a pack; empty when it is one.
  const std::string& fatal() const { return fatal_; }
  bool sawLevels() const { return sawLevels_; }

  bool null() { return Scalar(Value::Null); }
  bool boolean(bool b) {
    bool_ = b;
    return Scalar(Value::Bool);
  }
  bool number_integer(Json::number_integer_t n) {
    int_ = n;
    return Scalar(Value::Int);
  }
  bool number_unsigned(Json::number_unsigned_t n) {
    // A number too large for the signed type is held at INT64_MAX instead of wrapping to a
    // negative one. That is still beyond the int range, so a field that wants a whole number
    // refuses it.
    int_ = n > static_cast<Json::number_unsigned_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(n);
    return Scalar(Value::Int);
  }
  // The value itself is not kept because no field takes a fraction; even 2.0 is refused where a
  // whole number is due.
  bool number_float(Json::number_float_t, const Json::string_t&) { return Scalar(Value::Float); }
  bool string(Json::string_t& s) {
    // The text belongs to the parser and is borrowed for this call only, so Scalar moves it out at
    // once or leaves it.
    text_ = &s;
    return Scalar(Value::Text);
  }
  bool binary(Json::binary_t&) { return Scalar(Value::Float); }
  bool key(Json::string_t& k) {
    // The key waits in the innermost open object until its value arrives, when Target uses it to
    // choose the slot.
    stack_.back().key = std::move(k);
    return true;
  }
  bool start_object(std::size_t) { return Open(false); }
  bool start_array(std::size_t) { return Open(true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    fatal_ = "not JSON";
    return false;
  }

 private:
  enum class Kind { Root, LevelList, Level, Pair, Unlocked, WordList, Word, Skip };
  enum class Value { Null, Bool, Int, Float, Text };
  // Where the next value goes.
  enum class Slot {
    Top, Ignore, Locale, LevelList, LevelEntry, Number, Image, Unlocked, UnlockedKey, Grid, WordList, WordEntry,
    WordText, Letters, Start, Vertical, Hint, PairX, PairY, PairExtra
  };
  struct Frame {
    Kind kind;
    bool array = false;
    std::string key;
    std::size_t count = 0;  // elements seen, in an array
  };

  // Finds the slot from the innermost frame without changing anything. It must run before Count,
  // because the place in a position list is read from the number of elements seen so far.
  Slot Target() {
    if (stack_.empty()) return Slot::Top;
    auto& f = stack_.back();
    const std::string& k = f.key;
    switch (f.kind) {
      case Kind::Root:
        return k == "locale" ? Slot::Locale : k == "levels" ? Slot::LevelList : Slot::Ignore;
      case Kind::LevelList: return Slot::LevelEntry;
      case Kind::Level:
        return k == "level"             ? Slot::Number
               : k == "image"           ? Slot::Image
               : k == "unlockedLetters" ? Slot::Unlocked
               : k == "gridSize"        ? Slot::Grid
               : k == "words"           ? Slot::WordList
                                        : Slot::Ignore;
      case Kind::Unlocked: return Slot::UnlockedKey;
      case Kind::WordList: return Slot::WordEntry;
      case Kind::Word:
        return k == "word"            ? Slot::WordText
               : k == "letters"       ? Slot::Letters
               : k == "startPosition" ? Slot::Start
               : k == "vertical"      ? Slot::Vertical
               : k == "hint"          ? Slot::Hint
                                      : Slot::Ignore;
      case Kind::Pair:
        // In [4, 7] the 4 arrives with count 0 and becomes x, the 7 with count 1 becomes y, and a
        // third number would land in PairExtra.
        if (f.array) return f.count == 0 ? Slot::PairX : f.count == 1 ? Slot::PairY : Slot::PairExtra;
        return k == "x" ? Slot::PairX : k == "y" ? Slot::PairY : Slot::Ignore;
      // Everything below a skipped value is ignored too. Containers inside it push Skip frames of
      // their own, so each closing bracket still pops the frame it belongs to.
      case Kind::Skip: return Slot::Ignore;
    }
    return Slot::Ignore;
  }

  void Count() {
    if (!stack_.empty() && stack_.back().array) ++stack_.back().count;
  }

  void Fail(std::string why) {
    // The first reason wins, since later ones often follow from it. Outside a level there is
    // nothing to blame and the call does nothing.
    if (level_ && levelError_.empty()) levelError_ = std::move(why);
  }

  static const char* Name(Slot slot) {
    switch (slot) {
      case Slot::Number: return "\"level\"";
      case Slot::Image: return "\"image\"";
      case Slot::Unlocked: return "\"unlockedLetters\"";
      case Slot::UnlockedKey: return "a cell key";
      case Slot::Grid: return "\"gridSize\"";
      case Slot::WordList: return "\"words\"";
      case Slot::WordEntry: return "a word";
      case Slot::WordText: return "\"word\"";
      case Slot::Letters: return "\"letters\"";
      case Slot::Start: return "\"startPosition\"";
      case Slot::Vertical: return "\"vertical\"";
      case Slot::Hint: return "\"hint\"";
      default: return "a position";
    }
  }

  bool Scalar(Value v) {
    const Slot slot = Target();
    Count();
    // The slots that can occur with no level open are settled in this first switch. The second one
    // may therefore use level_, and word_ or pair_ where the slot implies them.
    switch (slot) {
      case Slot::Top: fatal_ = "a level pack is a JSON object"; return false;
      case Slot::Ignore: return true;
      case Slot::Locale:
        if (v == Value::Text) pack_.locale = std::move(*text_);
        else if (v != Value::Null) pack_.locale.clear();
        return true;
      case Slot::LevelList: fatal_ = "\"levels\" is not a list"; return false;
      case Slot::LevelEntry:
        // A bare value in the level list still opens and closes a level, so it leaves a
        // placeholder and the levels after it keep their numbers.
        BeginLevel();
        Fail("a level is a JSON object");
        EndLevel();
        return true;
      default: break;
    }
    const bool text = v == Value::Text, null = v == Value::Null;
    auto number = [&](int& out) {
      // Both 2.5 and 3000000000 are refused here: the first is not an integer and the second does
      // not fit an int. The target keeps its former value.
      if (v != Value::Int || int_ < INT_MIN || int_ > INT_MAX) return Fail(fmt::format("{} is not a whole number", Name(slot)));
      out = static_cast<int>(int_);
    };
    switch (slot) {
      case Slot::Number:
        number(level_->level);
        haveNumber_ = true;
        break;
      case Slot::Image:
        if (text) level_->image = std::move(*text_);
        else if (!null) Fail("\"image\" is not a text");
        break;
      case Slot::UnlockedKey:
        if (text) level_->unlockedLetters.push_back(std::move(*text_));
        else Fail("a cell key is not a text");
        break;
      case Slot::WordText:
      case Slot::Letters:
      case Slot::Hint:
        if (!text) {
          // A null hint is allowed and leaves the hint as it was, while a null word or null
          // letters fail the level.
          if (!(null && slot == Slot::Hint)) Fail(fmt::format("{} is not a text", Name(slot)));
          break;
        }
        (slot == Slot::WordText ? word_->word : slot == Slot::Letters ? word_->letters : word_->hint) =
            std::move(*text_);
        (slot == Slot::WordText ? haveWord_ : slot == Slot::Letters ? haveLetters_ : haveHint_) = true;
        break;
      case Slot::Vertical:
        if (v == Value::Bool) word_->vertical = bool_;
        else if (!null) Fail("\"vertical\" is not true or false");
        break;
      case Slot::PairX:
        number(pair_->x);
        haveX_ = true;
        break;
      case Slot::PairY:
        number(pair_->y);
        haveY_ = true;
        break;
      case Slot::PairExtra: Fail("a position has two numbers"); break;
      case Slot::Unlocked:
        if (!null) Fail("\"unlockedLetters\" is not a list");
        break;
      default: Fail(fmt::format("{} is of the wrong kind", Name(slot))); break;
    }
    // A misshapen field still returns true, so the parser goes on and the other levels are read.
    return true;
  }

  bool Open(bool array) {
    const Slot slot = Target();
    // The new value counts as an element of the list around it, so this has to come before the
    // push makes a new frame the innermost one.
    Count();
    auto push = [&](Kind kind) { stack_.push_back({kind, array, {}, 0}); };
    // Records the reason and then swallows the whole container, so reading resumes correctly after
    // its end.
    auto skip = [&](std::string why) {
      Fail(std::move(why));
      push(Kind::Skip);
      return true;
    };
    switch (slot) {
      case Slot::Top:
        if (array) {
          fatal_ = "a level pack is a JSON object";
          return false;
        }
        push(Kind::Root);
        return true;
      case Slot::Ignore: push(Kind::Skip); return true;
      case Slot::Locale: pack_.locale.clear(); push(Kind::Skip); return true;
      case Slot::LevelList:
        if (!array) {
          fatal_ = "\"levels\" is not a list";
          return false;
        }
        sawLevels_ = true;
        push(Kind::LevelList);
        return true;
      case Slot::LevelEntry:
        // The level is opened before the shape test because Fail needs a level to note its reason
        // on. A list found here becomes a Skip frame, and Close ends the level when that frame
        // ends.
        BeginLevel();
        if (array) return skip("a level is a JSON object");
        push(Kind::Level);
        return true;
      case Slot::Unlocked:
        if (!array) return skip("\"unlockedLetters\" is not a list");
        // If the key is repeated within a level, the later list replaces the earlier one.
        level_->unlockedLetters.clear();
        push(Kind::Unlocked);
        return true;
      case Slot::Grid:
      case Slot::Start:
        // The pointer aims into the open level or word. It stays good until the position closes,
        // because neither object is replaced while a Pair frame is open.
        pair_ = slot == Slot::Grid ? &level_->gridSize : &word_->startPosition;
        haveX_ = haveY_ = false;
        (slot == Slot::Grid ? haveGrid_ : haveStart_) = true;
        push(Kind::Pair);
        return true;
      case Slot::WordList:
        if (!array) return skip("\"words\" is not a list");
        haveWords_ = true;
        push(Kind::WordList);
        return true;
      case Slot::WordEntry:
        if (array) return skip("a word is a JSON object");
        word_ = std::make_shared<WordData>();
        haveWord_ = haveLetters_ = haveStart_ = haveHint_ = false;
        push(Kind::Word);
        return true;
      default: return skip(fmt::format("{} is of the wrong kind", Name(slot)));
    }
  }

  bool Close() {
    // The frame's values are copied out first because the pop destroys it, and the Skip case has
    // to see the parent frame on top.
    const Kind kind = stack_.back().kind;
    const bool array = stack_.back().array;
    const std::size_t count = stack_.back().count;
    stack_.pop_back();
    switch (kind) {
      case Kind::Level: EndLevel(); break;
      case Kind::Pair:
        // [5] fails for want of y and [1, 2, 3] fails on its count of 3. An object needs both keys
        // but may carry others, which are ignored.
        if (!haveX_ || !haveY_ || (array && count != 2)) Fail("a position is written {\"x\": X, \"y\": Y} or [X, Y]");
        break;
      case Kind::Word:
        if (!haveWord_) Fail("a word has no \"word\"");
        else if (!haveLetters_) Fail(fmt::format("word \"{}\" has no \"letters\"", word_->word));
        else if (!haveStart_) Fail(fmt::format("word \"{}\" has no \"startPosition\"", word_->word));
        // The move comes last because the messages above still read the word. A faulty word is
        // added as well, which does no harm: its level has failed and EndLevel replaces it.
        level_->words.push_back(std::move(word_));
        break;
      case Kind::Skip:
        // A skipped level entry (a list in place of a level) ends here.
        if (!stack_.empty() && stack_.back().kind == Kind::LevelList) EndLevel();
        break;
      default: break;
    }
    return true;
  }

  void BeginLevel() {
    level_ = std::make_shared<Level>();
    levelError_.clear();
    haveNumber_ = haveGrid_ = haveWords_ = false;
  }

  void EndLevel() {
    // The level is not in the list yet, so its position is the current size plus one: the first
    // level gets 1.
    const std::size_t position = pack_.levels.size() + 1;
    // Missing fields are looked for only when nothing else went wrong, so an earlier and more
    // exact reason is kept.
    if (levelError_.empty()) {
      if (!haveNumber_) levelError_ = "it has no \"level\" number";
      else if (!haveGrid_) levelError_ = "it has no \"gridSize\"";
      else if (!haveWords_) levelError_ = "it has no \"words\" list";
    }
    if (!levelError_.empty()) {
      // Only this level is lost; it keeps its place so the later levels keep their numbers.
      level_ = std::make_shared<Level>();
      level_->level = static_cast<int>(position);
      level_->skipped = true;
      // Reasons are added as levels end, so their positions rise steadily. CheckPack relies on
      // that order.
      if (unreadable_) unreadable_->emplace_back(position, std::move(levelError_));
    }
    pack_.levels.push_back(std::move(level_));
    // With no level open, a later Fail is ignored until BeginLevel makes the next one.
    level_.reset();
  }

  Levels& pack_;
  std::vector<std::pair<std::size_t, std::string>>* unreadable_;
  std::vector<Frame> stack_;
  std::string fatal_;
  bool sawLevels_ = false;
  // The value just read.
  bool bool_ = false;
  std::int64_t int_ = 0;
  Json::string_t* text_ = nullptr;
  // What is being read.
  std::shared_ptr<Level> level_;
  std::string levelError_;
  bool haveNumber_ = false, haveGrid_ = false, haveWords_ = false;
  std::shared_ptr<WordData> word_;
  bool haveWord_ = false, haveLetters_ = false, haveStart_ = false, haveHint_ = false;
  Vector2Int* pair_ = nullptr;
  bool haveX_ = false, haveY_ = false;
};

}  // namespace

// Throws SaveReadError when the text as a whole is no pack, and the half-read pack is dropped. A
// fault inside one level does not throw; it goes to the unreadable list, or is dropped when that
// pointer is null.
std::shared_ptr<Levels> ParseLevels(std::string_view json,
                                    std::vector<std::pair<std::size_t, std::string>>* unreadable) {
  auto pack = std::make_shared<Levels>();
  PackReader reader(*pack, unreadable);
  const bool parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
  // The reader's own reason is tested first, since a pack of the wrong shape also makes the parser
  // return false and would otherwise be reported as not JSON.
  if (!reader.fatal().empty()) throw SaveReadError(reader.fatal());
  if (!parsed) throw SaveReadError("not JSON");
  if (!reader.sawLevels()) throw SaveReadError("it has no \"levels\" list");
  return pack;
}

std::shared_ptr<Levels> CheckPack(std::string_view json, const CheckOptions& options,
                                  std::vector<LevelProblem>& problems) {
  std::vector<std::pair<std::size_t, std::string>> unreadable;
  auto pack = ParseLevels(json, &unreadable);
  // Both lists run in level order, so one pass with one iterator pairs them. With reasons for
  // levels 2 and 5 it waits at 2, moves on, then waits at 5.
  auto next = unreadable.begin();
  for (std::size_t i = 0; i < pack->levels.size(); ++i) {
    auto& level = *pack->levels[i];
    if (next != unreadable.end() && next->first == i + 1) {
      problems.push_back({i + 1, std::nullopt, "cannot be read: " + next->second, false});
      ++next;
      // The placeholder is already marked as skipped. Checking it would only add complaints about
      // its empty word list on top of the real reason.
      continue;
    }
    auto found = CheckLevelProblems(level, i + 1, options);
    for (auto& problem : found) {
      // One error is enough to take the level out of play, while warnings leave it playable. The
      // flag is read before the problem is moved away on the next line.
      if (!problem.warning) level.skipped = true;
      problems.push_back(std::move(problem));
    }
  }
  return pack;
}

std::shared_ptr<Levels> LoadLevels(std::string_view json, std::string_view packName, int buttonCount) {
  std::shared_ptr<Levels> pack;
  std::vector<LevelProblem> problems;
  CheckOptions options;
  options.buttonCount = buttonCount;
  try {
    pack = CheckPack(json, options, problems);
  } catch (const SaveReadError& e) {
    engine::Log::Error(fmt::format("Level pack {}: cannot be read: {}", packName, e.what()));
    // The caller gets an empty pack and not null, so it can search the result without a test of
    // its own and simply finds no level.
    return std::make_shared<Levels>();
  }
  for (const auto& problem : problems)
    engine::Log::Write(problem.warning ? engine::LogLevel::Warning : engine::LogLevel::Error,
                       fmt::format("Level pack {}: {}", packName, problem.Text()));
  return pack;
}

std::shared_ptr<Level> PlayableLevelFrom(const Levels& pack, long long position) {
  // Tested before the cast, because position 0 would turn into a huge index. Position 2 starts at
  // index 1; if that level is skipped and the next is good, level 3 is returned. A position past
  // the end never enters the loop and gives null.
  if (position < 1) return nullptr;
  for (auto i = static_cast<std::size_t>(position - 1); i < pack.levels.size(); ++i)
    if (pack.levels[i] && !pack.levels[i]->skipped) return pack.levels[i];
  return nullptr;
}

}  // namespace kelvash::game
