#pragma once
// The play state of the level being played. Its three lists are the current
// locale's saved lists themselves, so play changes the save record directly.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kelvash/game/levels.h"
#include "kelvash/serialization/save_data.h"

class GameData {
 public:
  using List = kelvash::serialization::TextList;
  // Where UnlockLetter draws its cell from; the game manager seeds it.
  using RandomSource = std::mt19937;

  GameData() = default;

  void ParseFromSavedData(std::shared_ptr<Level> level, kelvash::serialization::SaveData& saveData);
  // Shows one random hidden cell of the selected word; its key, or empty when
  // every cell already shows.
  std::optional<std::string> UnlockLetter();
  int GetMaxTypingCells() const;
  std::shared_ptr<WordData> GetNextWord() const;
  bool IsCellUnlocked(int x, int y) const;
  bool IsCellUnlocked(const std::string& key) const;
  // Whether `list` (one of the three saved lists) holds `value`; none holds nothing.
  static bool Contains(const List& list, const std::string& value);
  // The state as JSON, for logs.
  std::string ToString() const;

  std::shared_ptr<Level> currentLevel;
  std::shared_ptr<WordData> selectedWord;
  List unlockedCells;
  List unlockedHints;
  std::string image;
  List wordsFound = kelvash::serialization::NewList<kelvash::serialization::Text>();
  std::string curentTyping;

  // Not owned; when unset a source seeded from the device is used.
  RandomSource* random = nullptr;
};
