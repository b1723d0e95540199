#include "kelvash/localization/translation_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.h"
#include "kelvash/localization/device_language.h"
#include "support/temp_dir.h"

namespace {

using kelvash::localization::ContentError;
namespace fs = std::filesystem;

class TranslationLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = engine::Application::contentPath();
    fs::create_directories(content_.path() / "translations");
    engine::Application::SetContentPath(content_.path());
  }
  void TearDown() override { engine::Application::SetContentPath(previous_); }
  void Write(const std::string& code, std::string_view json) {
    test::WriteBytes(content_.path() / "translations" / (code + ".json"), json);
  }

  test::TempDir content_;
  fs::path previous_;
};

TEST_F(TranslationLoaderTest, ReadsTheTableInFileOrder) {
  Write("fr", R"({"locale": "fr", "translations": [{"key": "play", "value": "Jouer"},
                                                   {"key": "level_nb", "value": "Niveau :nb"}]})");
  auto table = kelvash::localization::LoadLocaleTranslation("fr");
  EXPECT_EQ(table->locale, "fr");
  ASSERT_EQ(table->translations.size(), 2u);
  EXPECT_EQ(table->translations[1].key, "level_nb");
  EXPECT_EQ(table->GetValueOf("level_nb"), "Niveau :nb");
}

struct Broken {
  const char* name;
  std::string json;
  std::string mentions;
};

TEST_F(TranslationLoaderTest, ABrokenTableIsAClearError) {
  const std::vector<Broken> cases = {
      {"not JSON", R"({"locale": "fr", )", "not valid JSON"},
      {"not an object", R"(["fr"])", "expected an object"},
      {"locale missing", R"({"translations": []})", "missing \"locale\""},
      {"another locale", R"({"locale": "de", "translations": []})", "expected \"fr\""},
      {"value not a string", R"({"locale": "fr", "translations": [{"key": "play", "value": 3}]})", "play"},
      {"pair without value", R"({"locale": "fr", "translations": [{"key": "play"}]})", "translations[0]"},
      {"misspelt key", R"({"locale": "fr", "translation": []})", "unknown key \"translation\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("fr", c.json);
    try {
      kelvash::localization::LoadLocaleTranslation("fr");
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("translations/fr.json"), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
  }
}

TEST_F(TranslationLoaderTest, MissingFilesAndStrangeCodesAreRefused) {
  EXPECT_THROW(kelvash::localization::LoadLocaleTranslation("it"), ContentError);
  for (const char* code : {"", "../settings/game_settings", "FR", "fr/x", "f r"})
    EXPECT_THROW(kelvash::localization::TranslationAddress(code), ContentError) << code;
  EXPECT_EQ(kelvash::localization::TranslationAddress("se"), "translations/se.json");
}

TEST(ShippedTranslations, EveryLocaleOfTheGameLoadsInDeviceLanguageOrder) {
  const auto previous = engine::Application::contentPath();
  engine::Application::SetContentPath(KELVASH_CONTENT_DIR);
  const auto tables = kelvash::localization::LoadTranslationTables();
  engine::Application::SetContentPath(previous);
  ASSERT_EQ(tables.size(), kelvash::localization::kDeviceLanguages.size());
  for (size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(tables[i]->locale, kelvash::localization::kDeviceLanguages[i].second);
  auto en = kelvash::localization::FindTable(tables, "en");
  ASSERT_NE(en, nullptr);
  EXPECT_NE(en->GetValueOf("level_nb"), "level_nb");
  EXPECT_EQ(kelvash::localization::FindTable(tables, "zz"), nullptr);
}

}  // namespace
