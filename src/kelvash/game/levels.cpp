#include "kelvash/game/levels.h"

#include <algorithm>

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
    const auto n = SequenceLength(s, i);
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

std::optional<std::string> CheckLevel(const Level& level, std::size_t position, int buttonCount) {
  if (level.level != static_cast<int>(position))
    return fmt::format("its number is {} but it stands at position {}", level.level, position);
  if (level.gridSize.x <= 0 || level.gridSize.y <= 0)
    return fmt::format("its grid is {} x {}", level.gridSize.x, level.gridSize.y);
  if (level.words.empty()) return std::string("it has no word");

  // Levels are small: flat lists searched in order beat any map here.
  struct Placed {
    Vector2Int at;
    std::string_view letter;
    const std::string* word;
  };
  std::vector<Placed> placed;
  std::vector<std::pair<std::string, Vector2Int>> keys;
  std::vector<std::string_view> letters, offered, scratch;
  std::string error;

  for (std::size_t w = 0; w < level.words.size(); ++w) {
    const auto* entry = level.words[w].get();
    if (!entry) return std::string("it has an empty word entry");
    const auto word = [&] { return fmt::format("word \"{}\": ", entry->word); };
    if (!SplitCharacters(entry->word, letters, error) || !SplitCharacters(entry->letters, offered, error) ||
        !SplitCharacters(entry->hint, scratch, error))
      return word() + error;
    if (letters.empty()) return word() + "the word is empty";
    for (std::size_t o = 0; o < w; ++o)
      if (level.words[o] && level.words[o]->word == entry->word) return word() + "the level has this word twice";

    if (static_cast<int>(offered.size()) > buttonCount)
      return word() + fmt::format("{} letters offered, the panel has {} buttons", offered.size(), buttonCount);
    // Every letter of the answer must be on a button of its own.
    std::sort(offered.begin(), offered.end());
    scratch = letters;
    std::sort(scratch.begin(), scratch.end());
    if (!std::includes(offered.begin(), offered.end(), scratch.begin(), scratch.end()))
      return word() + fmt::format("the offered letters \"{}\" cannot spell it", entry->letters);

    for (std::size_t i = 0; i < letters.size(); ++i) {
      const int step = static_cast<int>(i);
      const Vector2Int at = entry->vertical ? Vector2Int{entry->startPosition.x, entry->startPosition.y + step}
                                            : Vector2Int{entry->startPosition.x + step, entry->startPosition.y};
      if (at.x < 0 || at.y < 0 || at.x >= level.gridSize.x || at.y >= level.gridSize.y)
        return word() + fmt::format("letter {} at ({}, {}) is outside the {} x {} grid", i + 1, at.x, at.y,
                                    level.gridSize.x, level.gridSize.y);
      auto same = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.at == at; });
      if (same != placed.end()) {
        if (same->letter != letters[i])
          return word() + fmt::format("it crosses \"{}\" at ({}, {}) with \"{}\" against \"{}\"", *same->word,
                                      at.x, at.y, letters[i], same->letter);
        continue;
      }
      placed.push_back({at, letters[i], &entry->word});
      auto key = CellKey(at.x, at.y);
      auto clash = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
      if (clash != keys.end())
        return word() + fmt::format("cells ({}, {}) and ({}, {}) share the key \"{}\"", clash->second.x,
                                    clash->second.y, at.x, at.y, key);
      keys.emplace_back(std::move(key), at);
    }
  }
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

}  // namespace

std::shared_ptr<Levels> ParseLevels(std::string_view json) {
  auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) throw SaveReadError("not JSON");
  if (!doc.is_object()) throw SaveReadError("a level pack is a JSON object");
  auto pack = std::make_shared<Levels>();
  try {
    pack->locale = Optional<std::string>(doc, "locale", {});
    const auto& levels = doc.at("levels");
    if (!levels.is_array()) throw SaveReadError("\"levels\" is not a list");
    pack->levels.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const auto& l = levels[i];
      try {
        auto level = std::make_shared<Level>();
        level->level = l.at("level").get<int>();
        level->image = Optional<std::string>(l, "image", {});
        level->unlockedLetters = Optional<std::vector<std::string>>(l, "unlockedLetters", {});
        level->gridSize = ReadPair(l.at("gridSize"));
        const auto& words = l.at("words");
        if (!words.is_array()) throw SaveReadError("\"words\" is not a list");
        level->words.reserve(words.size());
        for (const auto& w : words) {
          auto word = std::make_shared<WordData>();
          word->word = w.at("word").get<std::string>();
          word->letters = w.at("letters").get<std::string>();
          word->startPosition = ReadPair(w.at("startPosition"));
          word->vertical = Optional<bool>(w, "vertical", false);
          word->hint = Optional<std::string>(w, "hint", {});
          level->words.push_back(std::move(word));
        }
        pack->levels.push_back(std::move(level));
      } catch (const nlohmann::json::exception& e) {
        throw SaveReadError(fmt::format("level at position {}: {}", i + 1, e.what()));
      }
    }
  } catch (const nlohmann::json::exception& e) {
    throw SaveReadError(e.what());
  }
  return pack;
}

std::shared_ptr<Levels> LoadLevels(std::string_view json, std::string_view packName, int buttonCount) {
  std::shared_ptr<Levels> pack;
  try {
    pack = ParseLevels(json);
  } catch (const SaveReadError& e) {
    engine::Log::Error(fmt::format("Level pack {}: cannot be read: {}", packName, e.what()));
    return std::make_shared<Levels>();
  }
  std::size_t playable = pack->levels.size();
  for (std::size_t i = 0; i < pack->levels.size(); ++i) {
    if (auto problem = CheckLevel(*pack->levels[i], i + 1, buttonCount)) {
      engine::Log::Error(fmt::format("Level pack {}: level {}: {}", packName, i + 1, *problem));
      playable = std::min(playable, i);
    }
  }
  if (playable < pack->levels.size()) pack->levels.resize(playable);
  return pack;
}

}  // namespace kelvash::game
