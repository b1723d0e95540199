/*
 * Runs the translation loader first against tables written to a temporary content folder, then
 * against the shipped ones. The fixture points a world's application at that folder, so a test
 * writes its JSON before it calls the loader. Loading one locale reports a bad table by throwing
 * ContentError. Loading the whole set logs an error line instead and still returns a table for
 * each device language, in the order of kDeviceLanguages.
 */
#include "kelvash/localization/translation_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/localization/device_language.h"
#include "support/temp_dir.h"

namespace {

using kelvash::core::ContentError;
namespace fs = std::filesystem;

class TranslationLoaderTest : public ::testing::Test {
 protected:
  // The loader is given only a locale code, so the folder reaches it through the application's
  // content path.
  void SetUp() override {
    fs::create_directories(content_.path() / "translations");
    world_.application().SetContentPath(content_.path());
  }
  // Tests call this repeatedly for one code and rely on the later text replacing the earlier one.
  void Write(const std::string& code, std::string_view json) {
    test::WriteBytes(content_.path() / "translations" / (code + ".json"), json);
  }

  test::TempDir content_;
  engine::World world_;
};

TEST_F(TranslationLoaderTest, ReadsTheTableInFileOrder) {
  Write("fr", R"({"locale": "fr", "translations": [{"key": "play", "value": "Jouer"},
                                                   {"key": "level_nb", "value": "Niveau :nb"}]})");
  auto table = kelvash::localization::LoadLocaleTranslation("fr");
  EXPECT_EQ(table->locale, "fr");
  ASSERT_EQ(table->translations.size(), 2u);
  EXPECT_EQ(table->translations[1].key, "level_nb");
  // The lookup returns the text with ":nb" still in it; filling in the number is left to the
  // caller.
  EXPECT_EQ(table->GetValueOf("level_nb"), "Niveau :nb");
}

// The json is written as fr.json whatever its content, and mentions is a fragment the exception's
// message must contain.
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
    // Caught by hand because the message is inspected too; ADD_FAILURE covers a load that returns
    // normally.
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
  // "it" is a well-formed code whose file was never written, whereas the codes below are refused
  // while the address is built, before a file is involved.
  EXPECT_THROW(kelvash::localization::LoadLocaleTranslation("it"), ContentError);
  for (const char* code : {"", "../settings/game_settings", "FR", "fr/x", "f r"})
    EXPECT_THROW(kelvash::localization::TranslationAddress(code), ContentError) << code;
  EXPECT_EQ(kelvash::localization::TranslationAddress("se"), "translations/se.json");
}

TEST_F(TranslationLoaderTest, ABadTableIsAnErrorLineAndItsLocaleUsesTheDefaultTable) {
  struct Case {
    const char* name;
    std::string code;
    std::optional<std::string> json;  // none: no file at all
    std::string mentions;             // in the error line
  };
  const std::vector<Case> cases = {
      {"missing", "de", std::nullopt, "cannot be read"},
      {"not JSON", "fr", R"({"locale": "fr", )", "not valid JSON"},
      {"another locale inside", "se", R"({"locale": "de", "translations": []})", "expected \"se\""},
      {"wrong type", "jp", R"({"locale": "jp", "translations": {"play": "x"}})", "expected an array"},
      {"the default table itself", "en", "[", "keys are shown untranslated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites a good table for every locale, since the case before left one broken or
    // deleted. The value carries the locale, so "de" answers "play-de" and a mixed-up table shows.
    for (const auto& entry : kelvash::localization::kDeviceLanguages) {
      const std::string locale(entry.second);
      Write(locale, R"({"locale": ")" + locale + R"(", "translations": [{"key": "play", "value": "play-)" + locale +
                        R"("}]})");
    }
    if (c.json) Write(c.code, *c.json);
    else fs::remove(content_.path() / "translations" / (c.code + ".json"));

    engine::LogCapture log;
    const auto tables = kelvash::localization::LoadTranslationTables("en");
    ASSERT_EQ(tables.size(), kelvash::localization::kDeviceLanguages.size());
    const auto errors = log.Texts(engine::LogLevel::Error);
    // Exactly one line: the bad table is reported once and the good ones add nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("translations/" + c.code + ".json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
    // The default table has no other table to fall back on, so its message differs.
    if (c.code != "en") {
      EXPECT_NE(errors[0].find("uses the default table"), std::string::npos) << errors[0];
    }
    for (size_t i = 0; i < tables.size(); ++i) {
      const std::string code(kelvash::localization::kDeviceLanguages[i].second);
      ASSERT_NE(tables[i], nullptr);
      EXPECT_EQ(tables[i]->locale, code) << "the locale stays, with its level pack and progress";
      // A key that isn't found comes back as itself. In the "fr" case the French table answers
      // "play" while the German one still answers "play-de".
      EXPECT_EQ(tables[i]->GetValueOf("play"), code == c.code ? "play" : "play-" + code)
          << "an empty table sends every key on to the default table";
    }
  }
}

TEST(ShippedTranslations, EveryLocaleOfTheGameLoadsInDeviceLanguageOrder) {
  engine::World world;
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  // Capturing starts before the load so that an error from any shipped table is seen.
  engine::LogCapture log;
  const auto tables = kelvash::localization::LoadTranslationTables("en");
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  ASSERT_EQ(tables.size(), kelvash::localization::kDeviceLanguages.size());
  for (size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(tables[i]->locale, kelvash::localization::kDeviceLanguages[i].second);
  auto en = kelvash::localization::FindTable(tables, "en");
  ASSERT_NE(en, nullptr);
  // Getting the key back would mean the text is missing.
  EXPECT_NE(en->GetValueOf("level_nb"), "level_nb");
  EXPECT_EQ(kelvash::localization::FindTable(tables, "zz"), nullptr);
}

}  // namespace
