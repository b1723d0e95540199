/*
 * Holds the play state of one level and answers what is already shown in it. ParseFromSavedData
 * has to run first: it takes over the save record's own lists, then adds the cells that the level
 * gives away and those of words already found. UnlockLetter and GetMaxTypingCells then work on the
 * selected word, which parsing clears, so a word must be selected before either is called. A
 * letter unlocked here lands in the save record at once.
 */
#include "kelvash/game/game_data.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

// The list must exist when the value is new: Contains answers false for a null list, and the push
// would then go through a null pointer.
void AppendOnce(GameData::List& list, const std::string& value) {
  if (!GameData::Contains(list, value)) list->push_back(value);
}

GameData::RandomSource& DeviceSeeded() {
  // Each thread seeds its own generator on first use, so threads share no generator state and need
  // no lock.
  static thread_local GameData::RandomSource source{std::random_device{}()};
  return source;
}

}  // namespace

bool GameData::Contains(const List& list, const std::string& value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

void GameData::ParseFromSavedData(std::shared_ptr<Level> level, kelvash::serialization::SaveData& saveData) {
  currentLevel = std::move(level);
  image = currentLevel->image;
  auto record = saveData.getGameData();
  unlockedCells = record->unlockedCells;
  unlockedHints = record->unlockedHints;
  wordsFound = record->wordsFound;
  selectedWord = nullptr;
  // Appending once matters because the list is the saved one: loading the same level again must
  // not make it longer, and crossing words share a cell.
  for (const auto& key : currentLevel->unlockedLetters) AppendOnce(unlockedCells, key);
  for (const auto& word : currentLevel->words) {
    if (!Contains(wordsFound, word->word)) continue;
    for (auto cell : kelvash::game::WordCells(*word)) AppendOnce(unlockedCells, kelvash::game::CellKey(cell.x, cell.y));
  }
}

std::optional<std::string> GameData::UnlockLetter() {
  std::vector<std::string> hidden;
  for (auto cell : kelvash::game::WordCells(*selectedWord)) {
    auto key = kelvash::game::CellKey(cell.x, cell.y);
    if (!Contains(unlockedCells, key)) hidden.push_back(std::move(key));
  }
  // This return has to come before the range below, since an empty list would make size() - 1 wrap
  // to a huge number. With three hidden cells the range is 0 to 2, both ends included.
  if (hidden.empty()) return std::nullopt;
  std::uniform_int_distribution<std::size_t> pick(0, hidden.size() - 1);
  auto chosen = hidden[pick(random ? *random : DeviceSeeded())];
  unlockedCells->push_back(chosen);
  return chosen;
}

int GameData::GetMaxTypingCells() const {
  int count = 0;
  for (auto cell : kelvash::game::WordCells(*selectedWord))
    if (!IsCellUnlocked(cell.x, cell.y)) ++count;
  return count;
}

std::shared_ptr<WordData> GameData::GetNextWord() const {
  if (!currentLevel) return nullptr;
  for (const auto& word : currentLevel->words)
    if (!Contains(wordsFound, word->word)) return word;
  return nullptr;
}

bool GameData::IsCellUnlocked(int x, int y) const { return IsCellUnlocked(kelvash::game::CellKey(x, y)); }
bool GameData::IsCellUnlocked(const std::string& key) const { return Contains(unlockedCells, key); }

std::string GameData::ToString() const {
  using json = nlohmann::ordered_json;
  auto list = [](const List& l) {
    if (!l) return json(nullptr);
    json out = json::array();
    for (const auto& e : *l) out.push_back(e ? json(*e) : json(nullptr));
    return out;
  };
  auto word = [](const std::shared_ptr<WordData>& w) -> json {
    if (!w) return nullptr;
    return {{"word", w->word},
            {"letters", w->letters},
            {"startPosition", {{"x", w->startPosition.x}, {"y", w->startPosition.y}}},
            {"vertical", w->vertical},
            {"hint", w->hint}};
  };
  json level = nullptr;
  if (currentLevel) {
    json words = json::array();
    for (const auto& w : currentLevel->words) words.push_back(word(w));
    level = {{"level", currentLevel->level},
             {"image", currentLevel->image},
             {"unlockedLetters", currentLevel->unlockedLetters},
             {"gridSize", {{"x", currentLevel->gridSize.x}, {"y", currentLevel->gridSize.y}}},
             {"words", words}};
  }
  json out = {{"currentLevel", level},       {"selectedWord", word(selectedWord)},
              {"unlockedCells", list(unlockedCells)}, {"unlockedHints", list(unlockedHints)},
              {"image", image},              {"wordsFound", list(wordsFound)},
              {"curentTyping", curentTyping}};
  // The replace handler swaps bytes that are not UTF-8 for a substitute character, where the
  // default handler would throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}
