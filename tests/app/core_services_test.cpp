#include "app/core_services.h"

#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/localization/content_file.h"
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
    previousData_ = engine::Application::persistentDataPath();
    previousContent_ = engine::Application::contentPath();
    engine::Application::SetPersistentDataPath(data_.path());
    engine::Application::SetContentPath(KELVASH_CONTENT_DIR);
    engine::Application::SetSystemLanguage(engine::SystemLanguage::Swedish);
    engine::Prefs::Shared().OpenInMemory();
    world_.RegisterScene("MainMenu", [](engine::World& w) {
      w.CreateObject("Main Camera");
      app::AuthorCoreServices(w);
    });
  }
  void TearDown() override {
    engine::Application::SetPersistentDataPath(previousData_);
    engine::Application::SetContentPath(previousContent_);
    engine::Application::ResetSystemLanguage();
  }

  test::TempDir data_;
  fs::path previousData_, previousContent_;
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

  EXPECT_EQ(localization->localesTranslations.size(), 14u);
  ASSERT_NE(localization->defaultTrans, nullptr);
  EXPECT_EQ(localization->defaultTrans->locale, "en");
  ASSERT_NE(localization->settings, nullptr);
  EXPECT_EQ(localization->settings, game->settings) << "one settings asset, shared";
  ASSERT_NE(localization->settings->testingDefaultLocale, nullptr);
  EXPECT_EQ(localization->settings->testingDefaultLocale,
            kelvash::localization::FindTable(localization->localesTranslations,
                                             localization->settings->testingDefaultLocale->locale))
      << "the test locale is one of the loaded tables";

  EXPECT_EQ(localization->GetCurrentLocale(), "se");
  EXPECT_EQ(saves->save()->currentLocale, "se");
  EXPECT_EQ(game->initCalls, 1);
  EXPECT_EQ(game->packLocale, "se");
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
  EXPECT_EQ(SaveManager::Instance()->save(), record);
  EXPECT_EQ(record->coins, 321);
  EXPECT_EQ(GameManager::Instance()->initCalls, 1);
  EXPECT_FALSE(log_.Contains(engine::LogLevel::Error,
                             "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                             "Reopening the scene might fix it."));
}

TEST_F(CoreServicesTest, MissingContentIsAClearErrorAndStartsNothing) {
  test::TempDir emptyContent;
  engine::Application::SetContentPath(emptyContent.path());
  EXPECT_THROW(app::AuthorCoreServices(world_), kelvash::localization::ContentError);

  world_.LoadSceneNow("MainMenu");  // the engine reports a failed build and goes on
  bool reported = false;
  for (const auto& line : log_.Texts(engine::LogLevel::Error))
    reported |= line.rfind("Building scene 'MainMenu' failed: content file 'translations/fr.json' cannot be read", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_EQ(world_.FindObjectOfType<SaveManager>(true), nullptr);
  EXPECT_FALSE(fs::exists(data_ / "01bdf2e457674.bin")) << "nothing started";
}

}  // namespace
