/*
 * Tests the pack checker and the pack builder, which meet in the same JSON level format. The
 * checker half writes one pack at a time into a temporary folder and compares the exit code and
 * the printed line. The builder half gives BuildPack a word list as JSON source, parses the pack
 * that comes back and works out from the placed words whether the crossword rules hold. Several
 * tests also pass the built pack to CheckPack, which ties both halves together. The last test runs
 * the builder as a command on files, where a failure must leave the old output alone.
 */
#include "kelvash/game/pack_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace kelvash::game {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// ---- The checker -----------------------------------------------------------

// A content folder with the one picture "farm.svg".
class PackCheck : public ::testing::Test {
 protected:
  // The checker looks for a level's picture under this path of the content folder, so without the
  // file even the clean pack would be reported.
  void SetUp() override {
    fs::create_directories(dir / "content/Assets/Texture/Levels");
    test::WriteBytes(dir / "content/Assets/Texture/Levels/farm.svg", "<svg/>");
  }
  // Runs the checker on the given text and returns its exit code, with the printed lines in out.
  // The pack file is overwritten on each call, so one fixture can serve a whole table of packs.
  int Check(const std::string& pack, std::string& out) {
    test::WriteBytes(dir / "p.asset", pack);
    std::ostringstream s;
    const int rc = RunPackCheck(dir / "p.asset", dir / "content", s);
    out = s.str();
    return rc;
  }
  test::TempDir dir;
};

// One level: CAT across and COW down from (0, 0) on a 3 x 3 grid, with the
// picture, hints and buttons given here.
std::string OneLevel(const std::string& level = R"("level": 1)", const std::string& image = "farm.svg",
                     const std::string& catHint = "Purrs", const std::string& cowWord = "COW",
                     const std::string& cowLetters = "WOCE", const std::string& cowStart = "[0, 0]",
                     const std::string& grid = "[3, 3]") {
  // The JSON is pasted together as text because some cases need what a JSON writer would not
  // produce, such as a word with a broken UTF-8 byte. Nothing is escaped: level is a whole member
  // like "level": 1, cowStart and grid are JSON values, and the other arguments land between
  // quotes.
  return R"({"locale": "en", "levels": [{)" + level + R"(, "image": ")" + image +
         R"(", "unlockedLetters": ["00"], "gridSize": )" + grid +
         R"(, "words": [{"word": "CAT", "letters": "TACX", "startPosition": [0, 0], "vertical": false, "hint": ")" +
         catHint + R"("}, {"word": ")" + cowWord + R"(", "letters": ")" + cowLetters +
         R"(", "startPosition": )" + cowStart + R"(, "vertical": true, "hint": "Moos"}]}]})";
}

// One pack and what the checker must say about it. The line is compared as a beginning only, since
// a message may go on with details such as a parser's own words.
struct Fault {
  const char* name;
  std::string pack;
  const char* line;  // the line printed after "FILE: "; empty: none
  int exit;
};

TEST_F(PackCheck, PrintsEachFaultNamingLevelAndWord) {
  // Each pack differs from the clean one in a single respect. On the 3 x 2 grid COW going down
  // puts its W at (0, 2), one row too far. A second CAT going down shares the C of the first, so
  // only the repetition is wrong. A broken UTF-8 byte makes the whole file unreadable, so that
  // line names no level, while a level with a misshapen number is still named by its place.
  const std::vector<Fault> faults = {
      {"Clean", OneLevel(), "", 0},
      {"PictureMissing", OneLevel(R"("level": 1)", "moon.svg"), "level 1: the picture \"moon.svg\" is not in", 1},
      {"PictureOutsideTheFolder", OneLevel(R"("level": 1)", "../farm.svg"),
       "level 1: the picture name \"../farm.svg\" is not a plain file name", 1},
      {"NoPicture", OneLevel(R"("level": 1)", ""), "level 1: it names no picture", 1},
      {"EmptyHint", OneLevel(R"("level": 1)", "farm.svg", ""), "level 1: word \"CAT\": the hint is empty", 1},
      {"WordTwice", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "CAT", "TACX", "[0, 0]"),
       "level 1: word \"CAT\": the level has this word twice", 1},
      {"CrossingDisagrees", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "DOW", "WODE"),
       "level 1: word \"DOW\": it crosses \"CAT\" at (0, 0) with \"D\" against \"C\"", 1},
      {"OutsideTheGrid", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "COW", "WOCE", "[0, 0]", "[3, 2]"),
       "level 1: word \"COW\": letter 3 at (0, 2) is outside the 3 x 2 grid", 1},
      {"NoGrid", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "COW", "WOCE", "[0, 0]", "[0, 3]"),
       "level 1: its grid is 0 x 3", 1},
      {"TooManyButtons", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "COW", "COWABCDEFGHIJKL"),
       "level 1: word \"COW\": 15 letters offered, the panel has 14 buttons", 1},
      {"NumberNotItsPlace", OneLevel(R"("level": 2)"), "level 1: its number is 2 but it stands at position 1", 1},
      {"EmptyWord", OneLevel(R"("level": 1)", "farm.svg", "Purrs", ""), "level 1: word \"\": the word is empty", 1},
      {"NotUtf8", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "C\xFFW"), "cannot be read", 1},
      {"LevelMisshapen", OneLevel(R"("level": "one")"), "level 1: cannot be read: ", 1},
      {"NotJson", "{ nope", "cannot be read: not JSON", 1},
      {"NoLevel", R"({"locale": "en", "levels": []})", "the pack has no level", 1},
      {"KeysClash",
       R"({"levels": [{"level": 1, "image": "farm.svg", "gridSize": [13, 13], "words": [
          {"word": "AB", "letters": "AB", "startPosition": [1, 12], "hint": "h"},
          {"word": "CD", "letters": "CD", "startPosition": [11, 1], "vertical": true, "hint": "h"}]}]})",
       "level 1: word \"CD\": cells (1, 12) and (11, 2) share the key \"112\"", 1},
      // Play copes: the player buys the missing letter. A warning, and a clean exit.
      {"LettersCannotSpell", OneLevel(R"("level": 1)", "farm.svg", "Purrs", "COW", "WOXE"),
       "level 1: word \"COW\": warning: the offered letters \"WOXE\" cannot spell it", 0},
  };
  for (const auto& f : faults) {
    std::string out;
    EXPECT_EQ(Check(f.pack, out), f.exit) << f.name << "\n" << out;
    const std::string prefix = (dir / "p.asset").string() + ": ";
    // A clean pack prints nothing at all, not even the file name.
    if (std::string(f.line).empty()) {
      EXPECT_EQ(out, "") << f.name;
      continue;
    }
    EXPECT_EQ(out.rfind(prefix + f.line, 0), 0u) << f.name << ": " << out;
    // Exactly one line may appear: a fault must not drag further messages behind it.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << f.name << ": " << out;
  }
}

// ---- The builder -----------------------------------------------------------

// Everything the crossword promises, checked from the built pack alone.
void ExpectSoundLayout(const Json& level, int maxSize, const std::vector<std::string>& alphabet) {
  // Nothing the builder says about its own work is used here; size, letters and positions are read
  // back from the finished level.
  const int w = level["gridSize"]["x"], h = level["gridSize"]["y"];
  EXPECT_LE(w, maxSize);
  EXPECT_LE(h, maxSize);
  // Maps each covered cell to the character that stands in it. A cell missing from the map is
  // empty, which the neighbour test below relies on.
  std::map<std::pair<int, int>, std::string> letter;
  std::map<std::pair<int, int>, int> across, down;
  // One set of cells per word, in word order. The neighbour test and the connection test both ask
  // which word owns a cell, and the letter map alone cannot tell them.
  std::vector<std::set<std::pair<int, int>>> cells;
  for (const auto& word : level["words"]) {
    const auto chars = Characters(word["word"].get<std::string>());
    const int x = word["startPosition"]["x"], y = word["startPosition"]["y"];
    const bool vertical = word["vertical"];
    // The reference stays valid through this round because the vector grows only at the start of
    // the next one.
    auto& mine = cells.emplace_back();
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const std::pair<int, int> at{x + (vertical ? 0 : static_cast<int>(i)), y + (vertical ? static_cast<int>(i) : 0)};
      EXPECT_TRUE(at.first >= 0 && at.second >= 0 && at.first < w && at.second < h);
      // A cell already filled means two words cross here. The comparison has to come before the
      // assignment below, which would hide a clash.
      if (letter.count(at)) {
        EXPECT_EQ(letter[at], chars[i]) << "crossing letters agree";
      }
      letter[at] = chars[i];
      ++(vertical ? down : across)[at];
      mine.insert(at);
    }
    // Buttons: the word's letters and decoys of the alphabet, within the panel.
    auto offered = Characters(word["letters"].get<std::string>());
    EXPECT_LE(offered.size(), static_cast<std::size_t>(kTypingButtonCount));
    // Every word gets the same number of decoys until the panel is full, so only long words get
    // fewer. The equality catches missing decoys as well as surplus ones.
    EXPECT_EQ(offered.size(), std::min<std::size_t>(chars.size() + kDecoyLetters, kTypingButtonCount));
    // Each letter of the word takes one button away, so FENCE needs two E on the panel and not
    // just one. What is left over afterwards are the decoys.
    for (const auto& c : chars) {
      auto it = std::find(offered.begin(), offered.end(), c);
      // This must stop the helper, because erasing at end() is undefined. An ASSERT returns from
      // this function only, and the calling test goes on.
      ASSERT_NE(it, offered.end()) << word["word"];
      offered.erase(it);
    }
    for (const auto& d : offered)
      EXPECT_NE(std::find(alphabet.begin(), alphabet.end(), d), alphabet.end()) << "decoy " << d;
  }
  // No letter touches another word's letter side by side unless they cross:
  // two neighbours along a row must belong to one across word, along a column to one down word.
  for (const auto& [at, c] : letter) {
    // Looking only right and down is enough, since each neighbouring pair is met once from its
    // left or upper cell.
    const std::pair<int, int> right{at.first + 1, at.second}, below{at.first, at.second + 1};
    if (letter.count(right)) {
      bool same = false;
      // The pair is allowed only if a single word covers both cells. Two words lying in adjacent
      // rows fail here, because a letter of one stands above a letter of the other and no down
      // word joins them.
      for (const auto& word : cells) same = same || (word.count(at) && word.count(right));
      EXPECT_TRUE(same) << "side by side at (" << at.first << ", " << at.second << ")";
    }
    if (letter.count(below)) {
      bool same = false;
      for (const auto& word : cells) same = same || (word.count(at) && word.count(below));
      EXPECT_TRUE(same) << "side by side at (" << at.first << ", " << at.second << ")";
    }
  }
  // One piece.
  std::vector<bool> reached(cells.size(), false);
  // Starts from the first word, so the level must have at least one, and spreads to each word that
  // shares a cell with a word already reached.
  reached[0] = true;
  // Passes repeat until one adds nothing, because a word may be linked only through a later word
  // in the list. Each further pass needs a newly reached word, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t a = 0; a < cells.size(); ++a)
      for (std::size_t b = 0; b < cells.size(); ++b)
        if (reached[a] && !reached[b] &&
            std::any_of(cells[a].begin(), cells[a].end(), [&](const auto& c) { return cells[b].count(c) > 0; }))
          reached[b] = grew = true;
  }
  // A word still unmarked is an island the player could not reach by crossings. The level is
  // printed whole because the flags alone would not show where the gap is.
  EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](bool r) { return r; })) << level.dump();
}

std::string Source(const std::string& locale, const std::vector<std::vector<std::string>>& levels,
                   const std::string& extra = "") {
  // Writes a builder source with words and hints only: no positions, buttons or level numbers,
  // which are left for the builder to fill in. Each hint is made from its word, so that a test can
  // tell whether hints stay with the right words.
  Json doc = {{"locale", locale}, {"levels", Json::array()}};
  for (const auto& words : levels) {
    Json level = {{"image", "farm.svg"}, {"words", Json::array()}};
    for (const auto& w : words) level["words"].push_back({{"word", w}, {"hint", "h " + w}});
    doc["levels"].push_back(level);
  }
  auto text = doc.dump();
  // The extra text is a bare member such as "maxSize": 8. It goes in at index 1, just behind the
  // opening brace, and the added comma parts it from the members that follow.
  if (!extra.empty()) text.insert(1, extra + ",");
  return text;
}

// Joins all scripts of a locale into one list. For "jp" that accepts decoys from both kana sets;
// whether they fit the word's own script is tested separately.
std::vector<std::string> Alphabet(const std::string& locale) {
  std::vector<std::string> all;
  for (const auto& script : LocaleAlphabet(locale))
    for (auto& c : Characters(script)) all.push_back(c);
  return all;
}

TEST(PackBuild, LaysOutEveryScriptSoundly) {
  struct Case {
    const char* locale;
    std::vector<std::vector<std::string>> levels;
  };
  const std::vector<Case> cases = {
      {"en", {{"BARN", "COW", "HAY", "FENCE"}, {"FOREST", "PINE", "DEER"}, {"CAKE", "OVEN", "SPOON", "CUP", "MILK"}}},
      {"fr", {{"ÉTÉ", "ÉCOLE", "FORÊT", "CHÂTEAU"}, {"GÂTEAU", "CRÈME", "ÉCOLE"}}},
      {"de", {{"BÄR", "KÄSE", "BRÜCKE", "SCHLÜSSEL"}}},
      {"ru", {{"КОРОВА", "СЕНО", "ЗАБОР", "КОТ"}, {"МОРЕ", "РЫБА", "КРАБ"}}},
      {"jp", {{"ねこ", "こども", "もも"}, {"ケーキ", "キリン", "リス"}}},
      {"ar", {{"قمر", "نجمة", "بومة", "ليمون"}, {"بحر", "حوت", "تمر"}}},
  };
  // Each locale passes three stages: the build succeeds without warnings, the game's check finds
  // nothing, and the layout rules are worked out afresh from the pack.
  for (const auto& c : cases) {
    const auto built = BuildPack(Source(c.locale, c.levels));
    ASSERT_TRUE(built.ok()) << c.locale << ": " << (built.errors.empty() ? "" : built.errors[0]);
    EXPECT_TRUE(built.warnings.empty()) << c.locale;
    // The game's own check finds nothing wrong with it.
    std::vector<LevelProblem> problems;
    // No picture file exists in this test and none is reported: with an empty second argument the
    // check leaves pictures aside.
    CheckPack(built.pack, {}, problems);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(problems.empty()) << c.locale << ": " << problems.front().Text();
    const auto pack = Json::parse(built.pack);
    EXPECT_EQ(pack["locale"], c.locale);
    ASSERT_EQ(pack["levels"].size(), c.levels.size());
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      // Failures inside ExpectSoundLayout are reported at its own lines; the trace adds which
      // locale and level they belong to.
      SCOPED_TRACE(std::string(c.locale) + " level " + std::to_string(i + 1));
      const auto& level = pack["levels"][i];
      // The source holds no number, so the builder numbers the levels by their place, counting
      // from 1 as the level check demands.
      EXPECT_EQ(level["level"], i + 1);
      EXPECT_EQ(level["image"], "farm.svg");
      ASSERT_EQ(level["words"].size(), c.levels[i].size());
      for (std::size_t w = 0; w < c.levels[i].size(); ++w) {
        EXPECT_EQ(level["words"][w]["word"], c.levels[i][w]) << "words keep their source order";
        EXPECT_EQ(level["words"][w]["hint"], "h " + c.levels[i][w]);
      }
      // The source sets no "maxSize", so the default limit applies.
      ExpectSoundLayout(level, kDefaultMaxSize, Alphabet(c.locale));
    }
  }
}

// The "jp" alphabet has two parts, hiragana first and katakana second. A decoy from the other part
// would give itself away at a glance, so each word's decoys must come from its own.
TEST(PackBuild, JapaneseDecoysFollowTheWordsScript) {
  const auto built = BuildPack(Source("jp", {{"ねこ", "こども"}, {"ケーキ", "キリン"}}));
  ASSERT_TRUE(built.ok());
  const auto pack = Json::parse(built.pack);
  const auto hiragana = Characters(LocaleAlphabet("jp")[0]), katakana = Characters(LocaleAlphabet("jp")[1]);
  // Takes one button away for each letter of the word and asks whether all the remaining ones
  // belong to the given script. It relies on the buttons holding every letter of the word, which
  // ExpectSoundLayout tests.
  auto decoysIn = [&](const Json& word, const std::vector<std::string>& script) {
    auto offered = Characters(word["letters"].get<std::string>());
    for (const auto& c : Characters(word["word"].get<std::string>())) offered.erase(std::find(offered.begin(), offered.end(), c));
    return std::all_of(offered.begin(), offered.end(),
                       [&](const auto& d) { return std::find(script.begin(), script.end(), d) != script.end(); });
  };
  EXPECT_TRUE(decoysIn(pack["levels"][0]["words"][0], hiragana));
  EXPECT_TRUE(decoysIn(pack["levels"][1]["words"][1], katakana));
}

TEST(PackBuild, KeepsTheSmallestGridItFinds) {
  // Two three-letter words crossing: 3 x 3 is the least they can take.
  auto built = BuildPack(Source("en", {{"CAT", "ACE"}}));
  ASSERT_TRUE(built.ok());
  const auto level = Json::parse(built.pack)["levels"][0];
  // Wherever the two words cross, on the A or on the C, one is three cells wide and the other
  // three high, so the area is 9 for any crossing.
  EXPECT_EQ(level["gridSize"]["x"].get<int>() * level["gridSize"]["y"].get<int>(), 9);
}

TEST(PackBuild, RefusesWhatCannotBeLaidOutAndNamesLevelAndWords) {
  struct Case {
    const char* name;
    std::string source;
    const char* error;
  };
  // The errors are compared by their beginning. ELEPHANTS has 9 letters against a limit of 8, and
  // SUN before it is sound, so the message must name level 2. With DOG pinned on CAT's first cell,
  // D meets C. CAT has 3 cells, so at most 2 may be given. An E followed by a combining accent is
  // two code points and would take two cells, unlike the single É. The misspelt "vertial" is
  // refused here, although LoadLevels passes over unknown fields.
  const std::vector<Case> cases = {
      {"TooWide", Source("en", {{"SUN"}, {"ELEPHANTS", "TENT"}}, R"("maxSize": 8)"),
       "level 2: cannot lay out \"ELEPHANTS\", \"TENT\" within 8 x 8"},
      {"NoSharedLetter", Source("en", {{"CAT", "DOG"}}), "level 1: cannot lay out \"CAT\", \"DOG\" within 10 x 10: \"DOG\" shares no letter"},
      // ね and こ sit side by side in ねこ: the words through them would touch.
      {"OnlyBySideBySide", Source("jp", {{"ねこ", "こども", "ねずみ"}}),
       "level 1: cannot lay out \"ねこ\", \"こども\", \"ねずみ\" within 10 x 10: no layout fits"},
      {"PinClashes",
       R"({"locale": "en", "levels": [{"image": "a.svg", "words": [{"word": "CAT", "hint": "h", "at": [0, 0]},
           {"word": "DOG", "hint": "h", "at": [0, 0], "vertical": true}]}]})",
       "level 1: cannot lay out \"CAT\", \"DOG\" within 10 x 10: the pinned word \"DOG\" does not fit at (0, 0)"},
      {"TooManyGivenCells",
       R"({"locale": "en", "levels": [{"image": "a.svg", "unlocked": 3, "words": [{"word": "CAT", "hint": "h"}]}]})",
       "level 1: 3 given cells would give a whole word away; at most 2 fit"},
      {"GivenCellIsNoLetter",
       R"({"locale": "en", "levels": [{"image": "a.svg", "unlocked": [[4, 4]], "words": [{"word": "CAT", "hint": "h", "at": [0, 0]}]}]})",
       "level 1: the given cell [4, 4] is no letter cell of the level"},
      {"EmptyHint", R"({"locale": "en", "levels": [{"image": "a.svg", "words": [{"word": "CAT", "hint": ""}]}]})",
       "level 1: word \"CAT\": the hint is empty"},
      {"CombiningMark",
       "{\"locale\": \"fr\", \"levels\": [{\"image\": \"a.svg\", \"words\": [{\"word\": \"E\xCC\x81T\xC3\x89\", \"hint\": \"h\"}]}]}",
       "level 1: word \"E\xCC\x81T\xC3\x89\": it holds a combining mark"},
      {"UnknownField", R"({"locale": "en", "levels": [{"image": "a.svg", "words": [{"word": "CAT", "hint": "h", "vertial": true}]}]})",
       "level 1: word \"CAT\": unknown field \"vertial\""},
      {"WordTwice", Source("en", {{"CAT", "CAT"}}), "level 1: word \"CAT\": the level has this word twice"},
      {"UnknownLocale", Source("xx", {{"CAT"}}), "cannot be read: no built-in alphabet for locale \"xx\""},
      {"NotJson", "{", "cannot be read: not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto built = BuildPack(c.source);
    EXPECT_FALSE(built.ok()) << c.name;
    // One bad level is enough to withhold the whole pack: nothing half-built is handed back beside
    // the errors.
    EXPECT_TRUE(built.pack.empty()) << c.name;
    ASSERT_FALSE(built.errors.empty()) << c.name;
    EXPECT_EQ(built.errors[0].rfind(c.error, 0), 0u) << c.name << ": " << built.errors[0];
  }
}

TEST(PackBuild, TheSameSourceGivesTheSameBytes) {
  const auto source = Source("en", {{"BARN", "COW", "HAY", "FENCE"}, {"SAND", "WAVE", "SUN", "SHELL", "BOAT"}});
  // Byte equality means that nothing outside the source, such as the time or an unseeded random
  // number, may influence the result.
  const auto first = BuildPack(source), second = BuildPack(source);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.pack, second.pack);
  // The seed steers buttons (and given cells), never whether it builds.
  const auto seeded = BuildPack(Source("en", {{"BARN", "COW", "HAY", "FENCE"}, {"SAND", "WAVE", "SUN", "SHELL", "BOAT"}},
                                       R"("seed": 99)"));
  ASSERT_TRUE(seeded.ok());
  EXPECT_NE(seeded.pack, first.pack);
  // A level's buttons depend on the level alone: adding a level leaves the others as they were.
  const auto longer = BuildPack(Source("en", {{"BARN", "COW", "HAY", "FENCE"}, {"SAND", "WAVE", "SUN", "SHELL", "BOAT"},
                                              {"MOON", "OWL"}}));
  ASSERT_TRUE(longer.ok());
  // The second level is compared whole, positions and buttons included, so a random sequence that
  // ran on from one level to the next in a way that depended on the pack's size would show here.
  EXPECT_EQ(Json::parse(longer.pack)["levels"][1], Json::parse(first.pack)["levels"][1]);
}

TEST(PackBuild, KeepsPinnedWordsGivenCellsAndButtons) {
  // BARN is pinned across row 4 and HAY down column 1 from row 3, so they cross on the A at (1,
  // 4). YARN has no pin and must be fitted around them.
  const auto built = BuildPack(R"({"locale": "en", "levels": [{"image": "farm.svg", "unlocked": [[1, 4]], "words": [
      {"word": "BARN", "hint": "h", "at": [0, 4], "letters": "NRABXY"},
      {"word": "HAY", "hint": "h", "at": [1, 3], "vertical": true},
      {"word": "YARN", "hint": "h"}]}]})");
  // As above, errors[0] is read only if the build failed, when there is an error to show.
  ASSERT_TRUE(built.ok()) << built.errors[0];
  const auto level = Json::parse(built.pack)["levels"][0];
  // Here "unlocked" lists cells instead of a count, and the pair [1, 4] comes out as the cell key
  // "14".
  EXPECT_EQ(level["unlockedLetters"], Json::array({"14"}));
  EXPECT_EQ(level["words"][0]["startPosition"], Json({{"x", 0}, {"y", 4}})) << "pins are never shifted";
  // Buttons written in the source are kept exactly, order included, with no decoys added to them.
  EXPECT_EQ(level["words"][0]["letters"], "NRABXY");
  EXPECT_EQ(level["words"][1]["startPosition"], Json({{"x", 1}, {"y", 3}}));
  EXPECT_EQ(level["words"][1]["vertical"], true);
  // YARN can only go down through BARN's N without touching HAY.
  EXPECT_EQ(level["words"][2]["startPosition"], Json({{"x", 3}, {"y", 1}}));
  EXPECT_EQ(level["words"][2]["vertical"], true);
  // Columns 0 to 3 give the width of 4. HAY's Y at (1, 5) is the lowest letter, which gives 6
  // rows. Row 0 is empty, as YARN starts at row 1, but it still counts because pinned words may
  // not move up.
  EXPECT_EQ(level["gridSize"], Json({{"x", 4}, {"y", 6}})) << "the grid starts at (0, 0) under pins";
  std::vector<LevelProblem> problems;
  CheckPack(built.pack, {}, problems);
  EXPECT_TRUE(problems.empty());
}

TEST(PackBuild, GivesTheAskedCountOfCellsNeverAWholeWord) {
  // Three given cells are just enough to cover HAY completely, so the builder has to spread them
  // with care.
  const auto built = BuildPack(R"({"locale": "en", "levels": [{"image": "farm.svg", "unlocked": 3, "words": [
      {"word": "BARN", "hint": "h"}, {"word": "HAY", "hint": "h"}, {"word": "YARN", "hint": "h"}]}]})");
  ASSERT_TRUE(built.ok()) << built.errors[0];
  const auto level = Json::parse(built.pack)["levels"][0];
  const auto keys = level["unlockedLetters"].get<std::vector<std::string>>();
  EXPECT_EQ(keys.size(), 3u);
  // A set drops repeats, so its size of 3 shows that the three keys are distinct cells.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u);
  std::vector<LevelProblem> problems;
  CheckPack(built.pack, {}, problems);
  EXPECT_TRUE(problems.empty()) << "every given key is a letter cell";
  // Each word is turned back into a WordData so that WordCells and CellKey supply the keys, in the
  // same form as the pack's own. At least one cell of every word must be missing from the given
  // ones.
  for (const auto& word : level["words"]) {
    WordData data;
    data.word = word["word"];
    data.startPosition = {word["startPosition"]["x"], word["startPosition"]["y"]};
    data.vertical = word["vertical"];
    const auto cells = WordCells(data);
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const Vector2Int& c) {
      return std::find(keys.begin(), keys.end(), CellKey(c.x, c.y)) == keys.end();
    })) << data.word << " is not given away";
  }
}

// The first level can be built and the second cannot, since CAT and DOG share no letter. The good
// level must not be written on its own.
TEST(PackBuild, TheCommandWritesNothingWhenALevelFails) {
  test::TempDir dir;
  test::WriteBytes(dir / "en.json", Source("en", {{"SUN"}, {"CAT", "DOG"}}));
  test::WriteBytes(dir / "en.asset", "old");
  std::ostringstream err;
  EXPECT_EQ(RunPackBuild(dir / "en.json", dir / "en.asset", err), 1);
  // The earlier output survives the failed run byte for byte.
  EXPECT_EQ(test::ReadBytes(dir / "en.asset"), "old");
  EXPECT_EQ(err.str(), (dir / "en.json").string() +
                           ": level 2: cannot lay out \"CAT\", \"DOG\" within 10 x 10: \"DOG\" shares no letter with "
                           "the other words\n");
  // Listing the folder shows that the failed run left no extra file behind, such as a half-written
  // one.
  EXPECT_EQ(test::ListNames(dir.path()), (std::vector<std::string>{"en.asset", "en.json"}));

  // ACT shares letters with CAT, so the same command now succeeds and replaces the old content
  // with both levels.
  test::WriteBytes(dir / "en.json", Source("en", {{"SUN"}, {"CAT", "ACT"}}));
  std::ostringstream ok;
  EXPECT_EQ(RunPackBuild(dir / "en.json", dir / "en.asset", ok), 0) << ok.str();
  EXPECT_EQ(Json::parse(test::ReadBytes(dir / "en.asset"))["levels"].size(), 2u);
}

}  // namespace
}  // namespace kelvash::game
