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

std::shared_ptr<const LocaleTranslation> Table(std::string locale, std::vector<std::pair<std::string, std::string>> pairs = {}) {
  auto t = std::make_shared<LocaleTranslation>();
  t->locale = std::move(locale);
  for (auto& [k, v] : pairs) t->translations.emplace_back(k, v);
  return t;
}

class LocalizationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine::Application::ResetSystemLanguage();
    engine::Application::SetDevelopment(false);
  }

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

struct Choice {
  const char* name;
  std::optional<std::string> savedLocale;
  SystemLanguage device;
  std::string expected;
  bool recordKept;  // the saved locale was used and the record left alone
};

TEST_F(LocalizationTest, InitChoosesSavedLocaleThenDeviceLanguageThenDefault) {
  const std::vector<Choice> cases = {
      {"fresh, Swedish device", std::nullopt, SystemLanguage::Swedish, "se", false},
      {"fresh, Japanese device takes the game's own code", std::nullopt, SystemLanguage::Japanese, "jp", false},
      {"fresh, Norwegian device", std::nullopt, SystemLanguage::Norwegian, "no", false},
      {"fresh, Chinese device falls to the default", std::nullopt, SystemLanguage::Chinese, "en", false},
      {"fresh, English device without an English table in the list", std::nullopt, SystemLanguage::English, "en",
       false},
      {"saved German wins over a Swedish device", std::string("de"), SystemLanguage::Swedish, "de", true},
      {"saved locale without a table falls to the device", std::string("zz"), SystemLanguage::French, "fr", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    engine::Application::SetSystemLanguage(c.device);
    auto* manager = world.CreateObject("L")->AddComponent<LocalizationManager>([](LocalizationManager& m) {
      m.localesTranslations = {Table("fr"), Table("de"), Table("se"), Table("jp"), Table("no")};
      m.defaultTrans = Table("en");
    });
    auto save = std::make_shared<SaveData>();
    save->coins = 350;
    save->currentLocale = c.savedLocale;
    auto earlier = std::make_shared<GameplaySaveData>(std::string("de"));
    earlier->level = 5;
    if (c.savedLocale) save->gameDatas->push_back(earlier);
    auto progressBefore = save->gameDatas;

    manager->Init(save);

    EXPECT_EQ(manager->GetCurrentLocale(), c.expected);
    EXPECT_EQ(save->coins, 350);
    if (c.recordKept) {
      EXPECT_EQ(save->gameDatas, progressBefore);
      ASSERT_EQ(save->gameDatas->size(), 1u);
      EXPECT_EQ(save->gameDatas->front()->level, 5);
    } else {
      EXPECT_EQ(save->currentLocale, c.expected);
      ASSERT_EQ(save->gameDatas->size(), 1u);
      EXPECT_EQ(save->gameDatas->front()->locale, c.expected);
      EXPECT_EQ(save->gameDatas->front()->level, 1);
    }
  }
}

TEST_F(LocalizationTest, TheFirstTableOfALocaleIsChosen) {
  engine::Application::SetSystemLanguage(SystemLanguage::German);
  auto first = Table("de", {{"play", "Spielen"}});
  auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
    m.localesTranslations = {Table("fr"), first, Table("de", {{"play", "Los"}})};
    m.defaultTrans = Table("en");
  });
  manager->Init(std::make_shared<SaveData>());
  EXPECT_EQ(manager->currentTrans, first);
}

TEST_F(LocalizationTest, DeviceLanguagesMapToTheGamesOwnCodes) {
  const std::vector<std::pair<SystemLanguage, std::optional<std::string_view>>> cases = {
      {SystemLanguage::Japanese, "jp"},  {SystemLanguage::Swedish, "se"},    {SystemLanguage::Norwegian, "no"},
      {SystemLanguage::Danish, "da"},    {SystemLanguage::Arabic, "ar"},     {SystemLanguage::Portuguese, "pt"},
      {SystemLanguage::Dutch, "nl"},     {SystemLanguage::Chinese, std::nullopt},
      {SystemLanguage::Korean, std::nullopt}, {SystemLanguage::Unknown, std::nullopt},
  };
  for (const auto& [language, code] : cases)
    EXPECT_EQ(kelvash::localization::LocaleCodeFor(language), code) << engine::SystemLanguageName(language);
  EXPECT_EQ(kelvash::localization::kDeviceLanguages.size(), 14u);
}

TEST_F(LocalizationTest, TheTestLocaleActsOnlyInsideTheAuthoringEnvironment) {
  engine::Application::SetSystemLanguage(SystemLanguage::Swedish);
  auto settings = std::make_shared<kelvash::setting::GameSettings>();
  settings->enableLocaleTesting = true;
  settings->testingDefaultLocale = Table("it");

  for (bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "editor" : "release");
    engine::World world;
    engine::LogCapture log;
    engine::Application::SetDevelopment(editor);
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
      EXPECT_FALSE(save->currentLocale.has_value()) << "a tester's record is not touched";
      EXPECT_TRUE(save->gameDatas->empty());
    } else {
      EXPECT_EQ(manager->GetCurrentLocale(), "se");
      EXPECT_EQ(save->currentLocale, "se");
      EXPECT_TRUE(log.Texts(LogLevel::Info).empty());
    }
  }
}

TEST_F(LocalizationTest, TranslateLooksInTheCurrentTableThenTheDefaultThenGivesTheKey) {
  engine::Application::SetSystemLanguage(SystemLanguage::French);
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
  EXPECT_TRUE(log_.Texts(LogLevel::Error).empty());
}

TEST_F(LocalizationTest, BeforeInitTheKeyAndAnEmptyLocaleComeBackWithAnErrorLine) {
  auto* manager = Authored();
  EXPECT_EQ(manager->translate("play"), "play");
  EXPECT_EQ(manager->GetCurrentLocale(), "");
  EXPECT_EQ(log_.Texts(LogLevel::Error),
            (std::vector<std::string>{"Translation manager not initialized.", "Translation manager not initialized."}));
}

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
  EXPECT_EQ(manager->gameObject()->scene(), &world_.persistentScene());
}

TEST(LocaleTranslation, GetValueOfGivesTheFirstExactMatchOrTheKey) {
  LocaleTranslation t;
  t.locale = "en";
  t.translations = {{"play", "Play"}, {"play", "Second"}, {"Shop", "Shop!"}};
  EXPECT_EQ(t.GetValueOf("play"), "Play");
  EXPECT_EQ(t.GetValueOf("shop"), "shop");
  EXPECT_EQ(t.GetValueOf(""), "");
}

}  // namespace
