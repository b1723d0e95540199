/*
 * Builds a "MainMenu" scene with app::AuthorCoreServices and checks the localization, game and
 * save managers that stand afterwards. The fixture sets the data folder, the content folder and
 * the system language, then registers the scene; the tests load it once, twice, or in worlds of
 * their own over damaged copies of the content. Loading runs the whole start-up, so locale,
 * settings, save file and error lines can be checked right after LoadSceneNow returns.
 */
#include "app/core_services.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/core/content_file.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/localization/translation_loader.h"
#include "kelvash/serialization/save_manager.h"
#include "support/temp_dir.h"

namespace {

using kelvash::localization::LocalizationManager;
using kelvash::serialization::SaveManager;
namespace fs = std::filesystem;

class CoreServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.application().SetPersistentDataPath(data_.path());
    world_.application().SetContentPath(KELVASH_CONTENT_DIR);
    world_.application().SetSystemLanguage(engine::SystemLanguage::Swedish);
    // The preferences are reached through a shared object, not through a world, so this also
    // covers the worlds the bad-content test makes for itself.
    engine::Prefs::Shared().OpenInMemory();
    world_.RegisterScene("MainMenu", [](engine::World& w) {
      w.CreateObject("Main Camera");
      app::AuthorCoreServices(w);
    });
  }

  // Members are destroyed in reverse order: the world goes before the folder that holds its save.
  test::TempDir data_;
  engine::World world_;
  engine::LogCapture log_;
};

TEST_F(CoreServicesTest, TheFirstSceneStartsTheCoreServicesFromTheShippedContent) {
  world_.LoadSceneNow("MainMenu");

  auto* localization = world_.FindObjectOfType<LocalizationManager>();
  auto* game = world_.FindObjectOfType<GameManager>();
  auto* saves = world_.FindObjectOfType<SaveManager>();
  ASSERT_NE(localization, nullptr);
  ASSERT_NE(game, nullptr);
  ASSERT_NE(saves, nullptr);
  EXPECT_EQ(localization->gameObject()->name(), "LocalizationManager") << "authored, not made on demand";

  // Tied to the shipped content: adding or removing a translation table changes this number.
  EXPECT_EQ(localization->localesTranslations.size(), 14u);
  ASSERT_NE(localization->defaultTrans, nullptr);
  EXPECT_EQ(localization->defaultTrans->locale, "en");
  ASSERT_NE(localization->settings, nullptr);
  EXPECT_EQ(localization->settings, game->settings) << "one settings asset, shared";
  ASSERT_NE(localization->settings->testingDefaultLocale, nullptr);
  // Compares pointers, so a second table loaded for the same locale would fail here even with
  // equal texts.
  EXPECT_EQ(localization->settings->testingDefaultLocale,
            kelvash::localization::FindTable(localization->localesTranslations,
                                             localization->settings->testingDefaultLocale->locale))
      << "the test locale is one of the loaded tables";

  // Swedish goes by "se" here, the name of its table file translations/se.json.
  EXPECT_EQ(localization->GetCurrentLocale(), "se");
  EXPECT_EQ(saves->save()->currentLocale, "se");
  EXPECT_EQ(game->initCalls, 1);
  EXPECT_EQ(game->packLocale, "se");
  // A key without a translation reads back as itself, as the case without content below expects,
  // so a different text shows that a table answered.
  EXPECT_NE(localization->translate("play"), "play");
  EXPECT_TRUE(fs::is_regular_file(saves->GetSavePath(false)));
  EXPECT_TRUE(log_.Texts(engine::LogLevel::Error).empty());
}

TEST_F(CoreServicesTest, BuildingTheFirstSceneAgainAuthorsNoSecondSetOfManagers) {
  world_.LoadSceneNow("MainMenu");
  auto* saves = SaveManager::Instance();
  auto record = saves->save();
  record->coins = 321;  // a change not saved yet must not be reloaded away

  world_.LoadSceneNow("MainMenu");
  EXPECT_EQ(world_.FindObjectsOfType<SaveManager>().size(), 1u);
  EXPECT_EQ(world_.FindObjectsOfType<LocalizationManager>().size(), 1u);
  EXPECT_EQ(world_.FindObjectsOfType<GameManager>().size(), 1u);
  // The same object, not an equal one: a save read again from disk would be another record,
  // without the 321 coins.
  EXPECT_EQ(SaveManager::Instance()->save(), record);
  EXPECT_EQ(record->coins, 321);
  EXPECT_EQ(GameManager::Instance()->initCalls, 1);
  // The counts above would also hold if a second manager had been made and then removed; the
  // absence of this line covers that.
  EXPECT_FALSE(log_.Contains(engine::LogLevel::Error,
                             "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                             "Reopening the scene might fix it."));
}

TEST_F(CoreServicesTest, BadContentIsAnErrorLineAndStartUpStillLoadsTheSave) {
  // One way of damaging the content. The paths are relative to the content folder, and one without
  // bytes may name a whole folder.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;  // none: removed
    std::vector<std::string> errors;  // each names its file, in this order
    std::string translatedPlay;       // what "play" reads as; empty: the shipped Swedish text
  };
  const std::string english = "Play";
  // Swedish falls back to English when only its own table is broken, and to the bare key "play"
  // when no table is left. Broken settings leave the translations alone. 18446744073709551615 is
  // 2^64 - 1, far beyond a 32-bit int.
  const std::vector<Case> cases = {
      {"no content at all",
       {{"translations", std::nullopt}, {"settings", std::nullopt}},
       {"translations/fr.json", "translations/en.json", "translations/se.json", "settings/game_settings.json"},
       "play"},
      {"the Swedish table malformed", {{"translations/se.json", "{"}}, {"translations/se.json"}, english},
      {"the Swedish table missing", {{"translations/se.json", std::nullopt}}, {"translations/se.json"}, english},
      {"settings of a wrong type",
       {{"settings/game_settings.json", R"({"overrideLevelNumber": "seven"})"}},
       {"settings/game_settings.json"},
       ""},
      {"the level override out of range",
       {{"settings/game_settings.json", R"({"overrideDefaultlevel": true, "overrideLevelNumber": 18446744073709551615})"}},
       {"settings/game_settings.json"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir content, data;
    // Without options, fs::copy takes the files directly in a folder but not its subfolders;
    // content nested deeper would need the recursive option.
    fs::copy(fs::path(KELVASH_CONTENT_DIR) / "translations", content / "translations");
    fs::copy(fs::path(KELVASH_CONTENT_DIR) / "settings", content / "settings");
    for (const auto& [file, bytes] : c.files) {
      if (bytes) test::WriteBytes(content / file, *bytes);
      else fs::remove_all(content / file);
    }
    engine::World world;
    world.application().SetContentPath(content.path());
    world.application().SetPersistentDataPath(data.path());
    world.application().SetSystemLanguage(engine::SystemLanguage::Swedish);
    world.RegisterScene("MainMenu", [](engine::World& w) { app::AuthorCoreServices(w); });
    // A new capture for each case, in place before the scene loads, keeps one case's errors out of
    // the next.
    engine::LogCapture log;

    world.LoadSceneNow("MainMenu");

    auto* saves = world.FindObjectOfType<SaveManager>();
    auto* localization = world.FindObjectOfType<LocalizationManager>();
    auto* game = world.FindObjectOfType<GameManager>();
    ASSERT_NE(saves, nullptr) << "the scene was built";
    ASSERT_NE(localization, nullptr);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(saves->save(), nullptr);
    EXPECT_EQ(saves->save()->currentLocale, "se") << "the device's locale, even with its table broken";
    EXPECT_TRUE(fs::is_regular_file(saves->GetSavePath(false)));
    EXPECT_EQ(game->initCalls, 1);
    EXPECT_EQ(game->packLocale, "se");
    ASSERT_NE(game->settings, nullptr);
    // Unreadable settings are dropped as a whole: the last case also sets overrideDefaultlevel to
    // true, which is valid by itself, yet both fields hold their defaults.
    EXPECT_EQ(game->settings->overrideLevelNumber, 1);
    EXPECT_FALSE(game->settings->overrideDefaultlevel);
    if (c.translatedPlay.empty()) {
      EXPECT_EQ(localization->translate("play"), "Spela");
    } else {
      EXPECT_EQ(localization->translate("play"), c.translatedPlay);
    }

    const auto errors = log.Texts(engine::LogLevel::Error);
    // Each file must be named in some error line, in single quotes or followed by a space. The
    // order of the lines is not compared.
    for (const auto& file : c.errors) {
      bool named = false;
      for (const auto& line : errors) named |= line.find("'" + file + "'") != std::string::npos ||
                                               line.find(file + " ") != std::string::npos;
      EXPECT_TRUE(named) << file;
    }
    // rfind from position 0 matches only at the start of a line, so this rejects errors that begin
    // with "Building scene" and lets the expected ones through.
    for (const auto& line : errors) EXPECT_EQ(line.rfind("Building scene", 0), std::string::npos) << line;
  }
}

}  // namespace
