/*
 * Checks the play state of one level: how it is filled from a saved record, which cells count as
 * shown, which word comes next and how a hidden cell is unlocked at random. Apart from the
 * fresh-state test, the tests parse the small crossword of FarmLevel together with a save, then
 * set selectedWord by hand before asking about typing or unlocking. A cell's key is its x digit
 * followed by its y digit, so "31" is (3, 1). The parsed state and the save hold the same lists,
 * so a change made through one shows in the other.
 */
#include "kelvash/game/game_data.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace {

using kelvash::serialization::SaveData;

// HORSE across from (0, 1); HAY down from (0, 1), sharing the H; OAT down
// from (1, 1), sharing the O. (3, 1) is shown from the start.
std::shared_ptr<Level> FarmLevel() {
  auto level = std::make_shared<Level>();
  level->level = 1;
  level->image = "farm.svg";
  level->gridSize = {5, 4};
  level->unlockedLetters = {"31"};
  level->words = {std::make_shared<WordData>(WordData{"HORSE", "ESROHA", {0, 1}, false, "Gallops"}),
                  std::make_shared<WordData>(WordData{"HAY", "YAH", {0, 1}, true, "Dry grass"}),
                  std::make_shared<WordData>(WordData{"OAT", "TAO", {1, 1}, true, "Grain"})};
  return level;
}

struct Fixture : ::testing::Test {
  SaveData save;
  std::shared_ptr<Level> level = FarmLevel();
  GameData data;
  GameData::RandomSource random{7};

  void SetUp() override {
    save.currentLocale = "en";
    // The state holds only a pointer to the generator, and the fixed seed 7 makes the draws of a
    // test repeatable.
    data.random = &random;
  }
};

using GameDataTest = Fixture;

TEST_F(GameDataTest, FreshStateBeforeParsing) {
  GameData fresh;
  EXPECT_EQ(fresh.currentLevel, nullptr);
  EXPECT_EQ(fresh.unlockedCells, nullptr);
  ASSERT_NE(fresh.wordsFound, nullptr);
  EXPECT_TRUE(fresh.wordsFound->empty());
  EXPECT_EQ(fresh.curentTyping, "");
  EXPECT_EQ(fresh.GetNextWord(), nullptr);
}

TEST_F(GameDataTest, ParsingSharesTheSavedListsAndShowsFoundWords) {
  auto record = save.getGameData();
  record->unlockedCells->push_back("31");  // already saved: not added again
  // HAY covers (0, 1), (0, 2) and (0, 3), so parsing appends "01", "02" and "03" behind the "31"
  // that is already there.
  record->wordsFound->push_back("HAY");
  data.curentTyping = "kept";
  data.ParseFromSavedData(level, save);

  EXPECT_EQ(data.currentLevel, level);
  EXPECT_EQ(data.image, "farm.svg");
  EXPECT_EQ(data.unlockedCells, record->unlockedCells);  // the same list, not a copy
  EXPECT_EQ(data.unlockedHints, record->unlockedHints);
  EXPECT_EQ(data.wordsFound, record->wordsFound);
  EXPECT_EQ(*record->unlockedCells, (std::vector<kelvash::serialization::Text>{"31", "01", "02", "03"}));
  EXPECT_EQ(data.curentTyping, "kept");
  EXPECT_EQ(data.GetNextWord(), level->words[0]);

  // A second entry into play from the same record adds nothing.
  GameData again;
  again.ParseFromSavedData(level, save);
  EXPECT_EQ(*record->unlockedCells, (std::vector<kelvash::serialization::Text>{"31", "01", "02", "03"}));
}

TEST_F(GameDataTest, TypingCellsAndCellsSharedBetweenWords) {
  data.ParseFromSavedData(level, save);
  data.selectedWord = level->words[0];  // HORSE, (3, 1) shown
  EXPECT_EQ(data.GetMaxTypingCells(), 4);
  data.selectedWord = level->words[2];  // OAT: (1, 1) (1, 2) (1, 3)
  data.unlockedCells->push_back("12");
  // Three cells less the shown "12" leave 2; "31" belongs to HORSE and does not count here.
  EXPECT_EQ(data.GetMaxTypingCells(), 2);
  // The O is shared with HORSE: unlocking it in one shows it in the other.
  data.unlockedCells->push_back("11");
  EXPECT_TRUE(data.IsCellUnlocked(1, 1));
  data.selectedWord = level->words[0];
  // Five cells less "31" and "11" leave 3; "12" lies outside HORSE.
  EXPECT_EQ(data.GetMaxTypingCells(), 3);
}

TEST_F(GameDataTest, UnlockLetterPicksAnyHiddenCellUniformly) {
  data.ParseFromSavedData(level, save);
  data.selectedWord = level->words[0];
  const std::set<std::string> hidden{"01", "11", "21", "41"};
  std::map<std::string, int> picks;
  for (int i = 0; i < 4000; ++i) {
    // Hides the same four cells again before each draw; without this the fifth call would find
    // nothing left to unlock.
    data.unlockedCells->assign({"31"});
    auto key = data.UnlockLetter();
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(hidden.count(*key)) << *key;
    EXPECT_EQ(data.unlockedCells->back(), *key);
    ++picks[*key];
  }
  ASSERT_EQ(picks.size(), 4u);
  // 4000 draws over four cells give 1000 expected for each, with a standard deviation of about 27,
  // so a margin of 150 leaves room for chance but not for a skewed choice.
  for (auto& [key, n] : picks) EXPECT_NEAR(n, 1000, 150) << key;
}

TEST_F(GameDataTest, UnlockLetterWithOneOrNoHiddenCell) {
  data.ParseFromSavedData(level, save);
  data.selectedWord = level->words[0];
  data.unlockedCells->assign({"01", "11", "21", "31"});
  EXPECT_EQ(data.UnlockLetter(), std::optional<std::string>("41"));
  // Copies the list itself, not the pointer, so that an unwanted append would show in the
  // comparison.
  const auto before = *data.unlockedCells;
  EXPECT_EQ(data.UnlockLetter(), std::nullopt);
  EXPECT_EQ(*data.unlockedCells, before);
}

TEST_F(GameDataTest, SameSeedSameLetters) {
  auto run = [&](unsigned seed) {
    // Each run needs its own save: the unlocked cells live in it, and a second run on the same one
    // would start with the whole word shown.
    SaveData s;
    s.currentLocale = "en";
    GameData d;
    GameData::RandomSource r{seed};
    d.random = &r;
    d.ParseFromSavedData(level, s);
    d.selectedWord = level->words[0];
    std::vector<std::string> keys;
    while (auto k = d.UnlockLetter()) keys.push_back(*k);
    return keys;
  };
  EXPECT_EQ(run(42), run(42));
  EXPECT_EQ(run(42).size(), 4u);
}

TEST_F(GameDataTest, ToStringIsTheJsonOfTheFields) {
  data.ParseFromSavedData(level, save);
  data.selectedWord = level->words[1];
  // The ordered variant keeps the keys as written; plain nlohmann::json would sort them and hide a
  // change of order.
  auto j = nlohmann::ordered_json::parse(data.ToString());
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"currentLevel", "selectedWord", "unlockedCells", "unlockedHints", "image",
                                            "wordsFound", "curentTyping"}));
  EXPECT_EQ(j["selectedWord"]["word"], "HAY");
  EXPECT_EQ(j["currentLevel"]["words"].size(), 3u);
}

}  // namespace
