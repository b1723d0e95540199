/*
 * Checks how crossword levels are judged and loaded, from the text and cell helpers up to whole
 * JSON packs. The level checks start from one sound level, damage it and compare the reported
 * text; errors make a level unplayable, warnings do not. The loading tests hand JSON text to
 * LoadLevels and read the outcome twice, from the returned pack and from the captured error log. A
 * level that fails keeps its place in the pack, marked as skipped, while a pack that cannot be
 * parsed comes back with no level.
 */
#include "kelvash/game/levels.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/log.h"
#include "kelvash/serialization/read_error.h"

namespace kelvash::game {
namespace {

// A 5 x 5 level: CAT across from (0, 0), COW down from (0, 0), sharing the C.
std::shared_ptr<Level> GoodLevel(int number = 1) {
  // Each call builds new objects, words included, so a test can damage its level without touching
  // the one another test gets.
  auto level = std::make_shared<Level>();
  level->level = number;
  level->image = "farm.svg";
  level->gridSize = {5, 5};
  // The key "00" is cell (0, 0), the shared C. It has to name a cell that some word covers, or the
  // check would add a warning of its own.
  level->unlockedLetters = {"00"};
  auto cat = std::make_shared<WordData>(WordData{"CAT", "TACX", {0, 0}, false, "Purrs"});
  auto cow = std::make_shared<WordData>(WordData{"COW", "WOCE", {0, 0}, true, "Moos"});
  level->words = {cat, cow};
  return level;
}

// A key is x and y written one after the other, so it is unique only while both stay below 10: (1,
// 12) and (11, 2) both give "112".
TEST(CellKey, JoinsTheDecimalsWithoutSeparator) {
  EXPECT_EQ(CellKey(3, 4), "34");
  EXPECT_EQ(CellKey(0, 7), "07");
  EXPECT_EQ(CellKey(12, 5), "125");
  // Past 9 two cells can share a key; the level check refuses such levels.
  EXPECT_EQ(CellKey(1, 12), CellKey(11, 2));
}

// Word lengths, cells and buttons are all counted in code points. "ÉTÉ" is 5 bytes in UTF-8 but 3
// characters, and the cat is 4 bytes but 1.
TEST(Characters, CountsCodePointsNotBytes) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  for (auto c : {Case{"CAT", 3}, Case{"ÉTÉ", 3}, Case{"МОРЕ", 4}, Case{"قمر", 3}, Case{"ねこ", 2}, Case{"", 0},
                 Case{"🐱", 1}}) {
    EXPECT_EQ(CharacterCount(c.text), c.count) << c.text;
    EXPECT_EQ(Characters(c.text).size(), c.count) << c.text;
  }
  // Each element is a whole character held as a string. Byte 1 of "ÉTÉ" would be the second half
  // of É, while element 1 is "T".
  EXPECT_EQ(Characters("ÉTÉ")[1], "T");
  EXPECT_EQ(Characters("ねこ")[1], "こ");
  // Malformed UTF-8 throws instead of being counted in some approximate way: a lead byte with
  // nothing after it, an overlong form, an encoded surrogate, and a byte that never occurs in
  // UTF-8.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "A\xFF"})
    EXPECT_THROW(Characters(bad), serialization::SaveReadError) << bad;
}

// An across word steps x and a down word steps y, one cell per character: four letters from (1, 2)
// end at (4, 2), and the six bytes of "ねこ" fill only two cells.
TEST(WordCells, FollowTheDirection) {
  WordData across{"МОРЕ", "", {1, 2}, false, ""};
  WordData down{"ねこ", "", {3, 0}, true, ""};
  EXPECT_EQ(WordCells(across), (std::vector<Vector2Int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
  EXPECT_EQ(WordCells(down), (std::vector<Vector2Int>{{3, 0}, {3, 1}}));
}

// One way to break the level from GoodLevel, together with the complaint it must cause. The name
// also becomes part of the test's name, so it must be unique and made of letters and digits.
struct BadLevel {
  const char* name;
  std::function<void(Level&)> spoil;
  const char* message;  // part of the problem's text
};

// Hands one BadLevel to each TEST_P run. The plain TESTs below that share the suite name do not
// derive from this class and have no parameter.
class LevelCheck : public ::testing::TestWithParam<BadLevel> {};

TEST_P(LevelCheck, RefusesTheLevelNamingTheWord) {
  auto level = GoodLevel();
  // The untouched level has to pass first, otherwise the problem found below might not come from
  // the damage.
  ASSERT_EQ(CheckLevel(*level, 1), std::nullopt);
  GetParam().spoil(*level);
  auto problem = CheckLevel(*level, 1);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find(GetParam().message), std::string::npos) << *problem;
}

// Each case is built to break one rule only. CAT moved to (3, 0) needs columns 3, 4 and 5 where
// the grid ends at 4. For the repeated word, COW becomes a second CAT going down from the same C,
// so the crossing still agrees. Where a word is swapped, its letters are swapped too, so that it
// can still be spelled.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelCheck,
    ::testing::Values(
        BadLevel{"WordOutsideTheGrid", [](Level& l) { l.words[0]->startPosition = {3, 0}; },
                 "word \"CAT\": letter 3 at (5, 0) is outside the 5 x 5 grid"},
        BadLevel{"NegativeStart", [](Level& l) { l.words[1]->startPosition = {0, -1}; }, "word \"COW\": letter 1"},
        BadLevel{"SameWordTwice", [](Level& l) { l.words[1]->word = "CAT"; l.words[1]->letters = "CAT"; },
                 "word \"CAT\": the level has this word twice"},
        BadLevel{"CrossingDisagrees", [](Level& l) { l.words[1]->word = "DOW"; l.words[1]->letters = "DOW"; },
                 "word \"DOW\": it crosses \"CAT\" at (0, 0) with \"D\" against \"C\""},
        BadLevel{"TwoCellsOneKey",
                 [](Level& l) {
                   // AB runs across (1, 12) and (2, 12), CD runs down (11, 1) and (11, 2). No cell
                   // is shared, yet "1" + "12" and "11" + "2" make the same key. The grid has to
                   // be 13 wide and high for row 12 to exist.
                   l.gridSize = {13, 13};
                   l.words = {std::make_shared<WordData>(WordData{"AB", "AB", {1, 12}, false, ""}),
                              std::make_shared<WordData>(WordData{"CD", "CD", {11, 1}, true, ""})};
                 },
                 "word \"CD\": cells (1, 12) and (11, 2) share the key \"112\""},
        BadLevel{"NumberNotItsPosition", [](Level& l) { l.level = 2; }, "its number is 2 but it stands at position 1"},
        BadLevel{"EmptyWord", [](Level& l) { l.words[0]->word = ""; }, "word \"\": the word is empty"},
        BadLevel{"TooManyLetters", [](Level& l) { l.words[0]->letters = "CATABCDEFGHIJKL"; },
                 "word \"CAT\": 15 letters offered, the panel has 14 buttons"},
        BadLevel{"NoWord", [](Level& l) { l.words.clear(); }, "it has no word"},
        BadLevel{"NoGrid", [](Level& l) { l.gridSize = {0, 5}; }, "its grid is 0 x 5"},
        BadLevel{"HintNotUtf8", [](Level& l) { l.words[1]->hint = "\xFF"; }, "word \"COW\": not UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// Play copes with these (a missing letter can be bought; a stray given key
// shows nothing), so they are warnings and the level stays playable.
TEST(LevelCheck, WarnsOfWhatPlayCopesWith) {
  struct Case {
    const char* name;
    std::function<void(Level&)> spoil;
    const char* text;
  };
  // CATT needs two T and the buttons offer one. The key "44" is the corner (4, 4), which lies
  // inside the grid but under no word.
  for (const auto& c : {Case{"LettersCannotSpell", [](Level& l) { l.words[0]->letters = "CATS"; l.words[0]->word = "CATT"; },
                             "level 1: word \"CATT\": warning: the offered letters \"CATS\" cannot spell it"},
                        Case{"GivenCellIsNoLetterCell", [](Level& l) { l.unlockedLetters = {"44"}; },
                             "level 1: warning: the given cell \"44\" is no letter cell of the level"}}) {
    auto level = GoodLevel();
    c.spoil(*level);
    // CheckLevel answers only with what makes the level unplayable, so it stays empty here;
    // CheckLevelProblems returns the warnings as well, marked by their flag.
    EXPECT_EQ(CheckLevel(*level, 1), std::nullopt) << c.name;
    auto problems = CheckLevelProblems(*level, 1);
    ASSERT_EQ(problems.size(), 1u) << c.name;
    EXPECT_TRUE(problems[0].warning) << c.name;
    EXPECT_EQ(problems[0].Text(), c.text) << c.name;
  }
}

// The damage is chosen so that three independent problems appear. CAT from (4, 0) leaves the grid
// at its second letter, and only that first stray letter is reported, not the third at (6, 0). COW
// still covers (0, 0), so the given key "00" adds no fourth entry.
TEST(LevelCheck, ListsEveryProblemNotOnlyTheFirst) {
  auto level = GoodLevel();
  level->level = 4;
  level->words[0]->startPosition = {4, 0};
  level->words[1]->letters = "XY";
  auto problems = CheckLevelProblems(*level, 2);
  std::vector<std::string> texts;
  for (const auto& p : problems) texts.push_back(p.Text());
  // Comparing the whole list also fixes the order: the level's own problem first, then the words
  // in their order. The prefix carries the position passed in, 2, not the level's own number, 4.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "level 2: its number is 4 but it stands at position 2",
                       "level 2: word \"CAT\": letter 2 at (5, 0) is outside the 5 x 5 grid",
                       "level 2: word \"COW\": warning: the offered letters \"XY\" cannot spell it"}));
}

TEST(LevelCheckLetters, AcceptsEveryScript) {
  // Each word has its own row, so none cross and only the letters are at stake. No image is set,
  // and this check does not report that.
  Level level;
  level.level = 1;
  level.gridSize = {6, 6};
  level.words = {std::make_shared<WordData>(WordData{"ÉTÉ", "TÉÉA", {0, 0}, false, "Saison"}),
                 std::make_shared<WordData>(WordData{"МОРЕ", "ЕРОМ", {0, 1}, false, "Вода"}),
                 std::make_shared<WordData>(WordData{"قمر", "رمق", {0, 2}, false, "ليل"}),
                 std::make_shared<WordData>(WordData{"ねこ", "こね", {0, 3}, false, "にゃ"})};
  EXPECT_TRUE(CheckLevelProblems(level, 1).empty());
  level.words[1]->letters = "ЕРО";  // one letter short: the player buys the missing one
  auto problems = CheckLevelProblems(level, 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].warning);
  EXPECT_EQ(problems[0].word, "МОРЕ");
}

// Level 1 writes one start position as an object and the other as a pair, since both forms are
// accepted. Level 2 leaves out the given cells, the direction and the hint. Level 3 puts a
// four-letter word in a grid two cells wide, with a sound level 4 behind it.
constexpr const char* kPack = R"({
  "locale": "en",
  "levels": [
    {"level": 1, "image": "farm.svg", "unlockedLetters": ["00"], "gridSize": {"x": 5, "y": 5},
     "words": [{"word": "CAT", "letters": "TACX", "startPosition": {"x": 0, "y": 0}, "vertical": false, "hint": "Purrs"},
               {"word": "COW", "letters": "WOCE", "startPosition": [0, 0], "vertical": true, "hint": "Moos"}]},
    {"level": 2, "image": "sea.svg", "gridSize": {"x": 4, "y": 1},
     "words": [{"word": "FISH", "letters": "HSIF", "startPosition": {"x": 0, "y": 0}}]},
    {"level": 3, "image": "bad.svg", "gridSize": {"x": 2, "y": 1},
     "words": [{"word": "FISH", "letters": "HSIF", "startPosition": {"x": 0, "y": 0}}]},
    {"level": 4, "image": "fine.svg", "gridSize": {"x": 3, "y": 1},
     "words": [{"word": "SUN", "letters": "NUS", "startPosition": {"x": 0, "y": 0}}]}
  ]
})";

TEST(LoadLevels, ReadsEveryFieldAndSkipsABadLevelAlone) {
  engine::LogCapture log;
  auto pack = LoadLevels(kPack, "Assets/Data/Levels/en.asset");
  EXPECT_EQ(pack->locale, "en");
  ASSERT_EQ(pack->levels.size(), 4u);
  EXPECT_EQ(std::vector<bool>({pack->levels[0]->skipped, pack->levels[1]->skipped, pack->levels[2]->skipped,
                               pack->levels[3]->skipped}),
            std::vector<bool>({false, false, true, false}))
      << "level 3 is bad; level 4 after it stays playable";
  // The argument is a level number counted from 1, and the search moves forward over skipped
  // levels: 3 leads to level 4. Numbers outside the pack, such as 0 and 5, give a null pointer.
  EXPECT_EQ(PlayableLevelFrom(*pack, 3), pack->levels[3]);
  EXPECT_EQ(PlayableLevelFrom(*pack, 2), pack->levels[1]);
  EXPECT_EQ(PlayableLevelFrom(*pack, 5), nullptr);
  EXPECT_EQ(PlayableLevelFrom(*pack, 0), nullptr);
  const auto& first = *pack->levels[0];
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.image, "farm.svg");
  EXPECT_EQ(first.unlockedLetters, std::vector<std::string>{"00"});
  EXPECT_EQ(first.gridSize, (Vector2Int{5, 5}));
  ASSERT_EQ(first.words.size(), 2u);
  EXPECT_EQ(first.words[1]->word, "COW");
  EXPECT_TRUE(first.words[1]->vertical);
  EXPECT_EQ(first.words[1]->hint, "Moos");
  EXPECT_FALSE(pack->levels[1]->words[0]->vertical);
  EXPECT_EQ(pack->levels[1]->words[0]->hint, "");
  EXPECT_EQ(log.Texts(engine::LogLevel::Error),
            std::vector<std::string>{"Level pack Assets/Data/Levels/en.asset: level 3: word \"FISH\": letter 3 at "
                                     "(2, 0) is outside the 2 x 1 grid"});
}

// A level whose own fields are misshapen is lost alone: the others keep
// their places and stay playable.
TEST(LoadLevels, ALevelThatCannotBeReadIsSkippedAlone) {
  // Stands second in each pack below, so it is read only if the reader finds its place again after
  // the bad entry.
  constexpr const char* kGood =
      R"({"level": 2, "image": "a.svg", "gridSize": [3, 1], "words": [{"word": "SUN", "letters": "NUS", "startPosition": [0, 0]}]})";
  // Each entry is well-formed JSON with the wrong shape: text or a fraction where a whole number
  // belongs, one coordinate or three instead of two, an object for a list, 1 for a boolean, a
  // number too large for 32 bits, or a required field left out.
  for (const char* bad : {R"({"level": "one"})", R"({"level": 1, "gridSize": {"x": 1}})",
                          R"({"level": 1, "gridSize": [1, 1], "words": [{"word": 5}]})", "7", "[1, [2]]", "null",
                          R"({"level": 1.5, "gridSize": [1, 1], "words": []})",
                          R"({"level": 1, "gridSize": [1, 1, 1], "words": []})",
                          R"({"level": 1, "gridSize": [1, 1], "words": {"word": "A"}})",
                          R"({"level": 1, "gridSize": [1, 1], "words": [{"word": "A", "letters": "A"}]})",
                          R"({"level": 1, "gridSize": [1, 1], "words": [{"word": "A", "letters": "A", "startPosition": [0, 0], "vertical": 1}]})",
                          R"({"level": 99999999999, "gridSize": [1, 1], "words": []})",
                          R"({"gridSize": [1, 1], "words": []})"}) {
    // A new capture per round, so that the count of one error covers this entry alone.
    engine::LogCapture log;
    auto pack = LoadLevels(std::string(R"({"levels": [)") + bad + "," + kGood + "]}", "p");
    ASSERT_EQ(pack->levels.size(), 2u) << bad;
    EXPECT_TRUE(pack->levels[0]->skipped) << bad;
    EXPECT_EQ(PlayableLevelFrom(*pack, 1), pack->levels[1]) << bad;
    auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << bad;
    // Searching backwards from position 0 matches only at the start of the text. The message names
    // the level by its place in the list, as the entry may have no readable number.
    EXPECT_EQ(errors[0].rfind("Level pack p: level 1: cannot be read: ", 0), 0u) << errors[0];
  }
}

// Null counts as absent for an optional field. Unknown fields are passed over with everything
// nested in them, and so is the extra "z" of the grid, whereas a third element in the list form is
// refused above.
TEST(LoadLevels, TakesNullsForOptionalFieldsAndPassesOverUnknownOnes) {
  engine::LogCapture log;
  auto pack = LoadLevels(R"({"locale": "en", "author": {"name": ["x"]}, "levels": [{"level": 1, "image": null,
      "unlockedLetters": null, "tags": [1, {"a": 2}], "gridSize": {"x": 3, "y": 1, "z": 9}, "words": [
      {"word": "SUN", "letters": "NUS", "startPosition": {"x": 0, "y": 0}, "vertical": null, "hint": null, "note": "n"}]}]})",
                         "p");
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  ASSERT_EQ(pack->levels.size(), 1u);
  EXPECT_FALSE(pack->levels[0]->skipped);
  EXPECT_EQ(pack->levels[0]->gridSize, (Vector2Int{3, 1}));
  ASSERT_EQ(pack->levels[0]->words.size(), 1u);
  EXPECT_EQ(pack->levels[0]->words[0]->letters, "NUS");
  EXPECT_FALSE(pack->levels[0]->words[0]->vertical);
}

TEST(LoadLevels, APackThatDoesNotParseHasNoLevel) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The text must be sound to its end: a stray x after the closing brace, or a missing bracket
  // after a complete level, costs the whole pack. "levels" itself is required.
  for (auto c : {Case{"", "not JSON"}, Case{"[1, 2]", "a level pack is a JSON object"},
                 Case{R"({"levels": 3})", "\"levels\" is not a list"}, Case{R"({"locale": "en"})", "levels"},
                 Case{"7", "a level pack is a JSON object"}, Case{R"({"levels": []} x)", "not JSON"},
                 Case{R"({"levels": [{"level": 1})", "not JSON"}}) {
    engine::LogCapture log;
    auto pack = LoadLevels(c.json, "p");
    EXPECT_TRUE(pack->levels.empty()) << c.json;
    auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << c.json;
    // No level number follows the pack name here, because the fault belongs to the pack as a
    // whole.
    EXPECT_EQ(errors[0].rfind("Level pack p: cannot be read: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

}  // namespace
}  // namespace kelvash::game
