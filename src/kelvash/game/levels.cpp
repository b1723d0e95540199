#include "kelvash/game/levels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "kelvash/serialization/read_error.h"

namespace kelvash::game {

using serialization::SaveReadError;

std::string CellKey(int x, int y) { return std::to_string(x) + std::to_string(y); }

namespace {

// Length of the UTF-8 sequence starting at `s[i]`, or 0 when it is not one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
  else return 0;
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
      std::error_code ec;
      const auto picture = options.contentDir / "Assets/Texture/Levels" / level.image;
      if (!std::filesystem::is_regular_file(picture, ec))
        levelError(fmt::format("the picture \"{}\" is not in {}", level.image, picture.parent_path().string()));
    }
  }

  // Levels are small: flat lists searched in order beat any map here.
  struct Placed {
    Vector2Int at;
    std::string_view letter;
    std::uint32_t code;
    const std::string* word;
  };
  std::vector<Placed> placed;
  // Cell keys written into small buffers: a level's check makes no text per cell.
  struct Key {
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
    for (std::size_t o = 0; o < w && !twice; ++o) twice = level.words[o] && level.words[o]->word == entry->word;
    if (twice) wordProblem(entry->word, "the level has this word twice");

    if (static_cast<int>(offered.size()) > options.buttonCount)
      wordProblem(entry->word, fmt::format("{} letters offered, the panel has {} buttons", offered.size(),
                                           options.buttonCount));
    // A letter missing from the buttons can still be bought, so the word can
    // be finished; the author should hear of it all the same.
    // Letters as numbers (their bytes, left-aligned: the same order as the texts).
    auto code = [](std::string_view c) {
      std::uint32_t v = 0;
      for (unsigned char b : c) v = (v << 8) | b;
      return v << (8 * (4 - c.size()));
    };
    offeredCodes.clear();
    wordCodes.clear();
    for (auto c : offered) offeredCodes.push_back(code(c));
    for (auto c : letters) wordCodes.push_back(code(c));
    inOrder = wordCodes;
    std::sort(offeredCodes.begin(), offeredCodes.end());
    std::sort(wordCodes.begin(), wordCodes.end());
    if (!std::includes(offeredCodes.begin(), offeredCodes.end(), wordCodes.begin(), wordCodes.end()))
      wordProblem(entry->word, fmt::format("the offered letters \"{}\" cannot spell it", entry->letters), true);
    if (!gridOk) continue;

    for (std::size_t i = 0; i < letters.size(); ++i) {
      const int step = static_cast<int>(i);
      const Vector2Int at = entry->vertical ? Vector2Int{entry->startPosition.x, entry->startPosition.y + step}
                                            : Vector2Int{entry->startPosition.x + step, entry->startPosition.y};
      if (at.x < 0 || at.y < 0 || at.x >= level.gridSize.x || at.y >= level.gridSize.y) {
        wordProblem(entry->word, fmt::format("letter {} at ({}, {}) is outside the {} x {} grid", i + 1, at.x, at.y,
                                             level.gridSize.x, level.gridSize.y));
        break;
      }
      auto same = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.at == at; });
      if (same != placed.end()) {
        if (same->code != inOrder[i])
          wordProblem(entry->word, fmt::format("it crosses \"{}\" at ({}, {}) with \"{}\" against \"{}\"",
                                               *same->word, at.x, at.y, letters[i], same->letter));
        continue;
      }
      placed.push_back({at, letters[i], inOrder[i], &entry->word});
      const Key key = keyOf(at);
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

std::optional<std::string> CheckLevel(const Level& level, std::size_t position, int buttonCount) {
  CheckOptions options;
  options.buttonCount = buttonCount;
  for (const auto& problem : CheckLevelProblems(level, position, options))
    if (!problem.warning) return problem.word ? fmt::format("word \"{}\": {}", *problem.word, problem.what) : problem.what;
  return std::nullopt;
}

namespace {

Vector2Int ReadPair(const nlohmann::json& j) {
  if (j.is_array() && j.size() == 2) return {j[0].get<int>(), j[1].get<int>()};
  return {j.at("x").get<int>(), j.at("y").get<int>()};
}

template <class T>
T Optional(const nlohmann::json& j, const char* key, T fallback) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? fallback : it->get<T>();
}

// A text field taken out of the parsed document (it is dropped after
// reading, so the text moves instead of being copied).
std::string TakeText(nlohmann::json& j, const char* key) {
  auto& value = j.at(key);
  if (!value.is_string()) throw SaveReadError(fmt::format("\"{}\" is not a text", key));
  return std::move(value.get_ref<std::string&>());
}

std::string TakeOptionalText(nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw SaveReadError(fmt::format("\"{}\" is not a text", key));
  return std::move(it->get_ref<std::string&>());
}

}  // namespace

std::shared_ptr<Levels> ParseLevels(std::string_view json,
                                    std::vector<std::pair<std::size_t, std::string>>* unreadable) {
  auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) throw SaveReadError("not JSON");
  if (!doc.is_object()) throw SaveReadError("a level pack is a JSON object");
  auto pack = std::make_shared<Levels>();
  try {
    pack->locale = Optional<std::string>(doc, "locale", {});
    auto& levels = doc.at("levels");
    if (!levels.is_array()) throw SaveReadError("\"levels\" is not a list");
    pack->levels.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      auto& l = levels[i];
      auto level = std::make_shared<Level>();
      try {
        level->level = l.at("level").get<int>();
        level->image = TakeOptionalText(l, "image");
        level->unlockedLetters = Optional<std::vector<std::string>>(l, "unlockedLetters", {});
        level->gridSize = ReadPair(l.at("gridSize"));
        auto& words = l.at("words");
        if (!words.is_array()) throw SaveReadError("\"words\" is not a list");
        level->words.reserve(words.size());
        for (auto& w : words) {
          auto word = std::make_shared<WordData>();
          word->word = TakeText(w, "word");
          word->letters = TakeText(w, "letters");
          word->startPosition = ReadPair(w.at("startPosition"));
          word->vertical = Optional<bool>(w, "vertical", false);
          word->hint = TakeOptionalText(w, "hint");
          level->words.push_back(std::move(word));
        }
      } catch (const std::exception& e) {
        // Only this level is lost; it keeps its place so the later levels
        // keep their numbers.
        level = std::make_shared<Level>();
        level->level = static_cast<int>(i + 1);
        level->skipped = true;
        if (unreadable) unreadable->emplace_back(i + 1, e.what());
      }
      pack->levels.push_back(std::move(level));
    }
  } catch (const nlohmann::json::exception& e) {
    throw SaveReadError(e.what());
  }
  return pack;
}

std::shared_ptr<Levels> CheckPack(std::string_view json, const CheckOptions& options,
                                  std::vector<LevelProblem>& problems) {
  std::vector<std::pair<std::size_t, std::string>> unreadable;
  auto pack = ParseLevels(json, &unreadable);
  auto next = unreadable.begin();
  for (std::size_t i = 0; i < pack->levels.size(); ++i) {
    auto& level = *pack->levels[i];
    if (next != unreadable.end() && next->first == i + 1) {
      problems.push_back({i + 1, std::nullopt, "cannot be read: " + next->second, false});
      ++next;
      continue;
    }
    auto found = CheckLevelProblems(level, i + 1, options);
    for (auto& problem : found) {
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
    return std::make_shared<Levels>();
  }
  for (const auto& problem : problems)
    engine::Log::Write(problem.warning ? engine::LogLevel::Warning : engine::LogLevel::Error,
                       fmt::format("Level pack {}: {}", packName, problem.Text()));
  return pack;
}

std::shared_ptr<Level> PlayableLevelFrom(const Levels& pack, long long position) {
  if (position < 1) return nullptr;
  for (auto i = static_cast<std::size_t>(position - 1); i < pack.levels.size(); ++i)
    if (pack.levels[i] && !pack.levels[i]->skipped) return pack.levels[i];
  return nullptr;
}

}  // namespace kelvash::game
