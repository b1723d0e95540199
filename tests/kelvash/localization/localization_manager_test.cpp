/*
 * Checks how the manager picks a table of translations and looks texts up in it. Init takes a save
 * and the device language, chooses a table and, outside the testing mode, writes the chosen locale
 * and a progress record for it into the save. After that, translate goes to the chosen table, then
 * to the default one, and last gives back the key. Init has to come first: before it, lookups give
 * the key or an empty locale and log an error.
 */
#include "kelvash/localization/localization_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/localization/device_language.h"
#include "kelvash/serialization/save_data.h"

namespace {

using engine::LogLevel;
using engine::SystemLanguage;
using kelvash::localization::LocaleTranslation;
using kelvash::localization::LocalizationManager;
using kelvash::serialization::GameplaySaveData;
using kelvash::serialization::SaveData;

// The pairs keep their order and duplicates are not merged, so a test can build a table that holds
// the same key twice.
std::shared_ptr<const LocaleTranslation> Table(std::string locale, std::vector<std::pair<std::string, std::string>> pairs = {}) {
  auto t = std::make_shared<LocaleTranslation>();
  t->locale = std::move(locale);
  for (auto& [k, v] : pairs) t->translations.emplace_back(k, v);
  return t;
}

class LocalizationTest : public ::testing::Test {
 protected:
  // An authored manager with the French, German, Swedish and Japanese tables
  // and English as the default.
  LocalizationManager* Authored(std::shared_ptr<const kelvash::setting::GameSettings> settings = nullptr) {
    return world_.CreateObject("LocalizationManager")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
      m.settings = settings;
      m.localesTranslations = {Table("fr"), Table("de"), Table("se"), Table("jp"), Table("no")};
      m.defaultTrans = Table("en");
    });
  }

  engine::World world_;
  engine::LogCapture log_;
};

using Progress = std::vector<std::pair<std::string, int>>;  // locale and level, in record order

// One row: what the save holds, the device's language, and the locale and progress that Init must
// leave behind.
struct Choice {
  const char* name;
  std::optional<std::string> savedLocale;
  Progress progressBefore;
  SystemLanguage device;
  std::string expected;
  Progress progressAfter;
  bool recordKept;  // the saved locale was used and the record left alone
};

// The order of choice is the saved locale if it has a table, then the device's, then the default.
// A chosen locale without a record gets one at level 1. An existing record is used as it is: with
// "zh" saved on a German device, "de" keeps its level 45.
TEST_F(LocalizationTest, InitChoosesSavedLocaleThenDeviceLanguageThenDefault) {
  const std::vector<Choice> cases = {
      {"fresh, Swedish device", std::nullopt, {}, SystemLanguage::Swedish, "se", {{"se", 1}}, false},
      {"fresh, Japanese device takes the game's own code", std::nullopt, {}, SystemLanguage::Japanese, "jp",
       {{"jp", 1}}, false},
      {"fresh, Norwegian device", std::nullopt, {}, SystemLanguage::Norwegian, "no", {{"no", 1}}, false},
      {"fresh, Chinese device falls to the default", std::nullopt, {}, SystemLanguage::Chinese, "en", {{"en", 1}},
       false},
      {"fresh, English device without an English table in the list", std::nullopt, {}, SystemLanguage::English, "en",
       {{"en", 1}}, false},
      {"saved German wins over a Swedish device", std::string("de"), {{"de", 5}}, SystemLanguage::Swedish, "de",
       {{"de", 5}}, true},
      {"saved locale without a table falls to the device and keeps its progress", std::string("zz"), {{"de", 5}},
       SystemLanguage::French, "fr", {{"de", 5}, {"fr", 1}}, false},
      {"saved locale without a table keeps every locale's progress, the device's own included", std::string("zh"),
       {{"fr", 120}, {"de", 45}}, SystemLanguage::German, "de", {{"fr", 120}, {"de", 45}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a World of its own, so the manager and language of one row do not reach the
    // next.
    engine::World world;
    world.application().SetSystemLanguage(c.device);
    auto* manager = world.CreateObject("L")->AddComponent<LocalizationManager>([](LocalizationManager& m) {
      m.localesTranslations = {Table("fr"), Table("de"), Table("se"), Table("jp"), Table("no")};
      m.defaultTrans = Table("en");
    });
    auto save = std::make_shared<SaveData>();
    save->coins = 350;
    save->currentLocale = c.savedLocale;
    for (const auto& [locale, level] : c.progressBefore) {
      auto earlier = std::make_shared<GameplaySaveData>(locale);
      earlier->level = level;
      // A found word gives the record some content beyond its level, which a record built anew
      // from locale and level would lose.
      earlier->wordsFound->push_back("MOT");
      save->gameDatas->push_back(earlier);
    }
    // listBefore shares the list object itself, while recordsBefore copies the pointers in it.
    // Both keep their objects alive, so identity can still be compared if Init puts a new list
    // into the save.
    const auto listBefore = save->gameDatas;
    const auto recordsBefore = *save->gameDatas;

    manager->Init(save);

    EXPECT_EQ(manager->GetCurrentLocale(), c.expected);
    EXPECT_EQ(save->coins, 350);
    EXPECT_EQ(save->currentLocale, c.expected);
    Progress after;
    // A record without a locale becomes "(none)", which matches no row.
    for (const auto& progress : *save->gameDatas) after.emplace_back(progress->locale.value_or("(none)"), progress->level);
    EXPECT_EQ(after, c.progressAfter);
    // The loop stops at the shorter list to stay in range; a record that went missing is already
    // reported by the comparison above.
    for (size_t i = 0; i < recordsBefore.size() && i < save->gameDatas->size(); ++i)
      EXPECT_EQ((*save->gameDatas)[i].get(), recordsBefore[i].get()) << "the very records, found words and all";
    // When the saved locale is used, the save must keep the same list object. In the other rows a
    // new list holding the old records is allowed.
    if (c.recordKept) {
      EXPECT_EQ(save->gameDatas.get(), listBefore.get());
    }
  }
}

TEST_F(LocalizationTest, TheFirstTableOfALocaleIsChosen) {
  world_.application().SetSystemLanguage(SystemLanguage::German);
  auto first = Table("de", {{"play", "Spielen"}});
  auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
    m.localesTranslations = {Table("fr"), first, Table("de", {{"play", "Los"}})};
    m.defaultTrans = Table("en");
  });
  manager->Init(std::make_shared<SaveData>());
  // Both German tables have the same locale code, so the pointers are compared to tell which one
  // was taken.
  EXPECT_EQ(manager->currentTrans, first);
}

TEST_F(LocalizationTest, DeviceLanguagesMapToTheGamesOwnCodes) {
  const std::vector<std::pair<SystemLanguage, std::optional<std::string_view>>> cases = {
      {SystemLanguage::Japanese, "jp"},  {SystemLanguage::Swedish, "se"},    {SystemLanguage::Norwegian, "no"},
      {SystemLanguage::Danish, "da"},    {SystemLanguage::Arabic, "ar"},     {SystemLanguage::Portuguese, "pt"},
      {SystemLanguage::Dutch, "nl"},     {SystemLanguage::Chinese, std::nullopt},
      {SystemLanguage::Korean, std::nullopt}, {SystemLanguage::Unknown, std::nullopt},
  };
  // Languages the game has no code for give an empty optional, which leaves Init to take the
  // default table.
  for (const auto& [language, code] : cases)
    EXPECT_EQ(kelvash::localization::LocaleCodeFor(language), code) << engine::SystemLanguageName(language);
  // The rows above cover part of the table, so the size is fixed as well: a language added or
  // removed has to be changed here too.
  EXPECT_EQ(kelvash::localization::kDeviceLanguages.size(), 14u);
}

// In development the table from the settings is taken in place of the usual choice. With the flag
// off, the same settings must have no effect and a Swedish device gets "se".
TEST_F(LocalizationTest, TheTestLocaleActsOnlyInsideTheAuthoringEnvironment) {
  auto settings = std::make_shared<kelvash::setting::GameSettings>();
  settings->enableLocaleTesting = true;
  settings->testingDefaultLocale = Table("it");

  for (bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "editor" : "release");
    engine::World world;
    // A capture for each pass keeps the editor's info line out of the release pass, which expects
    // none.
    engine::LogCapture log;
    world.application().SetSystemLanguage(SystemLanguage::Swedish);
    world.application().SetDevelopment(editor);
    auto* manager = world.CreateObject("L")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
      m.settings = settings;
      m.localesTranslations = {Table("se")};
      m.defaultTrans = Table("en");
    });
    auto save = std::make_shared<SaveData>();
    manager->Init(save);
    if (editor) {
      EXPECT_EQ(manager->GetCurrentLocale(), "it");
      EXPECT_TRUE(log.Contains(LogLevel::Info, "[Testing Locale] it"));
      // The save stays as it was, so trying out a locale does not change which language the player
      // gets later.
      EXPECT_FALSE(save->currentLocale.has_value()) << "a tester's record is not touched";
      EXPECT_TRUE(save->gameDatas->empty());
    } else {
      EXPECT_EQ(manager->GetCurrentLocale(), "se");
      EXPECT_EQ(save->currentLocale, "se");
      EXPECT_TRUE(log.Texts(LogLevel::Info).empty());
    }
  }
}

// A current text equal to its key counts as not translated: "shop" gives "shop" in the French
// table, so the English "Shop" is shown. "PLAY" matches neither "play" nor "Play" and comes back
// as it is.
TEST_F(LocalizationTest, TranslateLooksInTheCurrentTableThenTheDefaultThenGivesTheKey) {
  world_.application().SetSystemLanguage(SystemLanguage::French);
  auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>([](LocalizationManager& m) {
    m.localesTranslations = {Table("fr", {{"play", "Jouer"}, {"shop", "shop"}, {"level_nb", "Niveau :nb"}})};
    m.defaultTrans = Table("en", {{"play", "Play"}, {"shop", "Shop"}, {"login", "Log in"}, {"Play", "Upper"}});
  });
  manager->Init(std::make_shared<SaveData>());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"play", "Jouer"},            // current table
      {"login", "Log in"},          // only in the default table
      {"missing_key", "missing_key"},  // in neither
      {"shop", "Shop"},             // current text equal to its key falls through
      {"level_nb", "Niveau :nb"},   // placeholders come back untouched
      {"PLAY", "PLAY"},             // keys are case-sensitive
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(manager->translate(key), expected) << key;
  // A key found in neither table is an ordinary result and writes no error.
  EXPECT_TRUE(log_.Texts(LogLevel::Error).empty());
}

TEST_F(LocalizationTest, BeforeInitTheKeyAndAnEmptyLocaleComeBackWithAnErrorLine) {
  auto* manager = Authored();
  EXPECT_EQ(manager->translate("play"), "play");
  EXPECT_EQ(manager->GetCurrentLocale(), "");
  // There are two lines because the two calls above write one each; the message is not held back
  // after the first time.
  EXPECT_EQ(log_.Texts(LogLevel::Error),
            (std::vector<std::string>{"Translation manager not initialized.", "Translation manager not initialized."}));
}

// With neither a list nor a default there is nothing to choose. Init must then leave the save
// without a locale or a progress record, and translate still hands back the key.
TEST_F(LocalizationTest, AManagerWithoutTablesLeavesTheRecordAlone) {
  auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>();
  auto save = std::make_shared<SaveData>();
  manager->Init(save);
  EXPECT_EQ(manager->currentTrans, nullptr);
  EXPECT_FALSE(save->currentLocale.has_value());
  EXPECT_TRUE(save->gameDatas->empty());
  EXPECT_EQ(manager->translate("play"), "play");
}

TEST_F(LocalizationTest, TheManagerSurvivesSceneChanges) {
  auto* manager = Authored();
  world_.RegisterScene("Game", [](engine::World&) {});
  world_.LoadSceneNow("Game");
  EXPECT_EQ(LocalizationManager::Instance(), manager);
  // The manager's object has moved to the persistent scene, so loading "Game" does not destroy it
  // and the pointer from before stays good.
  EXPECT_EQ(manager->gameObject()->scene(), &world_.persistentScene());
}

// The table's own lookup knows nothing of a default: the first of the two "play" entries wins, and
// "shop" does not match "Shop", so the key itself comes back.
TEST(LocaleTranslation, GetValueOfGivesTheFirstExactMatchOrTheKey) {
  LocaleTranslation t;
  t.locale = "en";
  t.translations = {{"play", "Play"}, {"play", "Second"}, {"Shop", "Shop!"}};
  EXPECT_EQ(t.GetValueOf("play"), "Play");
  EXPECT_EQ(t.GetValueOf("shop"), "shop");
  // An empty key follows the same rule as an unknown one and gives back itself.
  EXPECT_EQ(t.GetValueOf(""), "");
}

}  // namespace
