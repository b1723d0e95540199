/*
 * Starts the game on a level pack and a save written beforehand, then checks which pack the
 * manager opens, which level it puts into play and what it reports when there is none. Packs,
 * saves, settings and the system language have to be in place before StartUp, because the manager
 * loads and chooses during it. The results are read from the manager, the shared level data, the
 * save, the captured log and the count of ready signals. The last test goes on from there through
 * the scene changes of Play and ToMainMenu.
 */
#include "kelvash/game/game_manager.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/application.h"
#include "kelvash/firebase/analytics_manager.h"
#include "services/testing/recording_analytics.h"
#include "support/level_packs.h"
#include "support/play_fixture.h"

namespace {

using engine::LogLevel;

kelvash::serialization::SaveData SavedAtLevel(int level) {
  kelvash::serialization::SaveData s;
  s.currentLocale = "en";
  s.getGameData()->level = level;
  return s;
}

using GameManagerTest = test::PlayFixture;

TEST_F(GameManagerTest, LoadsThePackOfTheLocaleAndPlaysTheSavedLevel) {
  WritePack(test::OneWordPack(10));
  WriteSave(SavedAtLevel(3));
  StartUp();
  auto* manager = GameManager::Instance();
  EXPECT_EQ(manager->opHandle.Address(), "Assets/Data/Levels/en.asset");
  EXPECT_EQ(readyCount, 1);
  ASSERT_NE(levelData->Value(), nullptr);
  ASSERT_NE(gameData().currentLevel, nullptr);
  EXPECT_EQ(gameData().currentLevel->level, 3);
  EXPECT_EQ(gameData().image, "p3.svg");
  // Compares the pointers: the play state has to work on the save's own list, or found words would
  // not reach the save.
  EXPECT_EQ(gameData().wordsFound, save().getGameData()->wordsFound);
  EXPECT_EQ(world.application().targetFrameRate(), 300);
  Frames(5);
  EXPECT_EQ(readyCount, 1) << "raised once per process";
}

TEST_F(GameManagerTest, TheAddressJoinsPrefixLocaleAndSuffix) {
  // No save is written here, so the locale comes from the system language, and German gives "de".
  world.application().SetSystemLanguage(engine::SystemLanguage::German);
  WritePack(test::OneWordPack(1), "de");
  StartUp();
  EXPECT_EQ(GameManager::Instance()->opHandle.Address(), "Assets/Data/Levels/de.asset");
  ASSERT_NE(gameData().currentLevel, nullptr);
}

// The override replaces the level only when the build is a development one, the switch is on and
// the saved level is 1. A number with no level in the pack then gives no level at all, not the
// saved one.
struct LevelChoice {
  const char* name;
  bool development;
  bool overrideOn;
  int overrideNumber;
  int savedLevel;
  int expected;  // 0: none
};

class CurrentLevel : public test::PlayFixture, public ::testing::WithParamInterface<LevelChoice> {};

TEST_P(CurrentLevel, FollowsTheSavedLevelAndTheTestOverride) {
  const auto& c = GetParam();
  world.application().SetDevelopment(c.development);
  settings->overrideDefaultlevel = c.overrideOn;
  settings->overrideLevelNumber = c.overrideNumber;
  WritePack(test::OneWordPack(10));
  WriteSave(SavedAtLevel(c.savedLevel));
  StartUp();
  auto level = GameManager::Instance()->GetCurrentLevel();
  EXPECT_EQ(level ? level->level : 0, c.expected);
  EXPECT_EQ(save().getGameData()->level, c.savedLevel) << "the override never changes the save";
  // The error has to be there when no level is found and absent otherwise, so both directions are
  // checked at once.
  EXPECT_EQ(log.Contains(LogLevel::Error, "No level found kelvash.serialization.GameplaySaveData"), c.expected == 0);
  EXPECT_EQ(readyCount, 1);
}

// The pack holds levels 1 to 10. Saved level 11 and override 20 therefore find nothing, while
// override 7 gives level 7 from saved level 1 but is ignored from saved level 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentLevel,
    ::testing::Values(LevelChoice{"SavedThird", false, false, 1, 3, 3},
                      LevelChoice{"PastTheLastLevel", false, false, 1, 11, 0},
                      LevelChoice{"OverrideInDevelopment", true, true, 7, 1, 7},
                      LevelChoice{"OverrideOnlyFromLevelOne", true, true, 7, 2, 2},
                      LevelChoice{"OverridePastThePack", true, true, 20, 1, 0},
                      LevelChoice{"ReleaseIgnoresOverride", false, true, 7, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Levels 3 and 4 of six break the board's rules: the levels after them stay
// playable, and a player saved on one of them goes on at level 5.
struct SkippedLevel {
  const char* name;
  int savedLevel;
  int played;  // 0: none
};

class BadLevelsInThePack : public test::PlayFixture, public ::testing::WithParamInterface<SkippedLevel> {};

TEST_P(BadLevelsInThePack, ArePassedOverAlone) {
  const auto& c = GetParam();
  auto pack = test::OneWordPack(6);
  for (const char* bad : {R"("word": "L3", "letters": "L3", "startPosition": {"x": 0, "y": 0})",
                          R"("word": "L4", "letters": "L4", "startPosition": {"x": 0, "y": 0})"}) {
    std::string spoiled = bad;
    // The two letters of L3 then lie at x = 3 and x = 4, and the last column of the grid is 3, so
    // letter 2 is the one reported.
    spoiled.replace(spoiled.find("\"x\": 0"), 6, "\"x\": 3");  // runs off the 4 x 1 grid
    // The search text must match the output of OneWordPack exactly; if it is not found, replace
    // throws std::out_of_range and the test fails here.
    pack.replace(pack.find(bad), std::string_view(bad).size(), spoiled);
  }
  WritePack(pack);
  WriteSave(SavedAtLevel(c.savedLevel));
  StartUp();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Level pack Assets/Data/Levels/en.asset: level 3: word \"L3\": letter 2 at (4, 0) is outside the 4 x 1 grid"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Level pack Assets/Data/Levels/en.asset: level 4: word \"L4\": letter 2 at (4, 0) is outside the 4 x 1 grid"));
  auto level = GameManager::Instance()->GetCurrentLevel();
  EXPECT_EQ(level ? level->level : 0, c.played);
  EXPECT_EQ(gameData().currentLevel ? gameData().currentLevel->level : 0, c.played);
  // The progress moves on to the level played, so its end leads past it.
  EXPECT_EQ(save().getGameData()->level, c.played ? c.played : c.savedLevel);
}

// Saved levels 3 and 4 both move on to 5, the next level that is left. Saved level 7 has nothing
// at or after it, so no level is played and the save stays at 7.
INSTANTIATE_TEST_SUITE_P(Cases, BadLevelsInThePack,
                         ::testing::Values(SkippedLevel{"BeforeThem", 2, 2}, SkippedLevel{"OnTheFirst", 3, 5},
                                           SkippedLevel{"OnTheSecond", 4, 5}, SkippedLevel{"AfterThem", 6, 6},
                                           SkippedLevel{"PastTheEnd", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerTest, AMissingPackStillMakesTheManagerReady) {
  // No pack is written, so the load fails, yet the ready signal still has to come once for those
  // waiting on it.
  StartUp();
  EXPECT_EQ(readyCount, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "=========> From Levels Asset bundle"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No level found kelvash.serialization.GameplaySaveData"));
  EXPECT_EQ(gameData().currentLevel, nullptr);
}

TEST_F(GameManagerTest, AMalformedPackIsAPackWithNoLevel) {
  WritePack("{ nope");
  StartUp();
  EXPECT_EQ(readyCount, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Level pack Assets/Data/Levels/en.asset: cannot be read: not JSON"));
  EXPECT_EQ(GameManager::Instance()->GetCurrentLevel(), nullptr);
}

TEST_F(GameManagerTest, PlayLogsLevelStartThenLoadsTheGameWithAFreshState) {
  WritePack(test::OneWordPack(10));
  WriteSave(SavedAtLevel(4));
  world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("Board"); });
  StartUp();
  auto analytics = std::make_shared<services::RecordingAnalytics>();
  // Installed only after StartUp, so the recording holds just what Play sends.
  services::SetAnalytics(analytics);
  // Holding the old state keeps it alive, so the new one cannot land at the same address and pass
  // for it.
  auto before = levelData->Value();
  GameManager::Instance()->Play();
  auto events = analytics->Events();
  // Reset before the first ASSERT, which would leave the test early and let the global recorder
  // carry over into later tests.
  services::SetAnalytics(nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "level_start");
  ASSERT_EQ(events[0].parameters.size(), 1u);
  // The expected value is spelled as a 64-bit integer so that it has the parameter's numeric type
  // and not plain int.
  EXPECT_EQ(events[0].parameters[0], (services::AnalyticsParameter{"level", std::int64_t{4}}));
  EXPECT_EQ(world.activeScene()->name(), "MainMenu") << "the scene changes at the end of the frame";
  Frames(1);
  EXPECT_EQ(world.activeScene()->name(), "Game");
  EXPECT_NE(levelData->Value(), before);
  EXPECT_EQ(gameData().currentLevel->level, 4);
  GameManager::Instance()->ToMainMenu();
  Frames(1);
  EXPECT_EQ(world.activeScene()->name(), "MainMenu");
  EXPECT_NE(GameManager::Instance(), nullptr) << "the manager survives scene changes";
}

}  // namespace
