/*
 * Checks how the ads and game settings are read from JSON, first by parsing text written in the
 * tests, then by loading files from a content folder. The two layers treat bad input differently:
 * parsing throws a ContentError that names the file and the trouble, while loading turns the same
 * trouble into one logged error line and default settings. Game settings also need a resolver that
 * turns a locale code into a translation table, so the tests pass in either a small lambda or the
 * resolver that loads the real tables. The content path has to be set before anything is loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/core/content_file.h"
#include "kelvash/localization/translation_loader.h"
#include "kelvash/setting/ads_settings.h"
#include "kelvash/setting/game_settings.h"
#include "support/temp_dir.h"

namespace {

using kelvash::core::ContentError;
using kelvash::localization::LocaleTranslation;
using kelvash::setting::AdsSettingEntry;
using kelvash::setting::AdsSettings;
using kelvash::setting::GameSettings;

struct DefaultCase {
  const char* name;
  std::vector<AdsSettingEntry> entries;
  std::string expected;
};

// Order in the list decides. With a unmarked and both b and c marked, b is returned and c's mark
// counts for nothing. No mark at all, or no entries, gives the empty text rather than an error.
TEST(AdsSettings, TheFirstEntryMarkedDefaultWinsAndNoneGivesTheEmptyText) {
  const std::vector<DefaultCase> cases = {
      {"two defaults", {{"a", false}, {"b", true}, {"c", true}}, "b"},
      {"none marked", {{"a", false}, {"b", false}}, ""},
      {"empty", {}, ""},
      {"default first", {{"a", true}}, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsSettings s;
    // All six lists get the same entries, so one expected value serves the three getters on both
    // platforms. Which list a getter reads can't be told here; the next test covers that with six
    // different ids.
    s.androidInterstials = s.androidRewardedInterstials = s.androidRewardedVideos = c.entries;
    s.iosInterstials = s.iosRewardedInterstials = s.iosRewardedVideos = c.entries;
    for (bool android : {true, false}) {
      EXPECT_EQ(s.GetDefaultInterstitialId(android), c.expected);
      EXPECT_EQ(s.GetDefaultRewardedInterstitialId(android), c.expected);
      EXPECT_EQ(s.GetDefaultRewardedVideoId(android), c.expected);
    }
  }
}

TEST(AdsSettings, EachKindAndPlatformReadsItsOwnList) {
  AdsSettings s;
  s.androidInterstials = {{"ai", true}};
  s.androidRewardedInterstials = {{"ari", true}};
  s.androidRewardedVideos = {{"arv", true}};
  s.iosInterstials = {{"ii", true}};
  s.iosRewardedInterstials = {{"iri", true}};
  s.iosRewardedVideos = {{"irv", true}};
  EXPECT_EQ(s.GetDefaultInterstitialId(true), "ai");
  EXPECT_EQ(s.GetDefaultRewardedInterstitialId(true), "ari");
  EXPECT_EQ(s.GetDefaultRewardedVideoId(true), "arv");
  EXPECT_EQ(s.GetDefaultInterstitialId(false), "ii");
  EXPECT_EQ(s.GetDefaultRewardedInterstitialId(false), "iri");
  EXPECT_EQ(s.GetDefaultRewardedVideoId(false), "irv");
}

TEST(GameSettings, WithoutAuthoredValuesTheOverrideLevelIsOne) {
  const GameSettings plain;
  EXPECT_EQ(plain.overrideLevelNumber, 1);
  EXPECT_FALSE(plain.overrideDefaultlevel);
  EXPECT_FALSE(plain.enableLocaleTesting);
  EXPECT_EQ(plain.testingDefaultLocale, nullptr);

  // An object without keys is valid input and leaves the fields at their defaults. The resolver is
  // left empty because there is no locale code to look up.
  auto fromEmptyFile = kelvash::setting::ParseGameSettings("{}", "settings/game_settings.json", {});
  EXPECT_EQ(fromEmptyFile->overrideLevelNumber, 1);
  EXPECT_TRUE(fromEmptyFile->contactEmail.empty());
  EXPECT_TRUE(fromEmptyFile->testDevices.empty());
}

TEST(GameSettings, TheTestLocaleIsResolvedThroughTheTables) {
  auto it = std::make_shared<LocaleTranslation>();
  it->locale = "it";
  // Records the codes handed to the resolver. The comparison below wants exactly one, so looking
  // up the same table twice fails as much as asking for a wrong code.
  std::vector<std::string> asked;
  auto s = kelvash::setting::ParseGameSettings(
      R"({"enableLocaleTesting": true, "testingDefaultLocale": "it", "overrideLevelNumber": 7,
          "testDevices": ["A1", "B2"], "playstoreUrl": "https://store.example/app"})",
      "settings/game_settings.json", [&](const std::string& code) {
        asked.push_back(code);
        return code == "it" ? it : nullptr;
      });
  EXPECT_EQ(asked, std::vector<std::string>{"it"});
  EXPECT_EQ(s->testingDefaultLocale, it);
  EXPECT_TRUE(s->enableLocaleTesting);
  EXPECT_EQ(s->overrideLevelNumber, 7);
  EXPECT_EQ(s->testDevices, (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(s->playstoreUrl, "https://store.example/app");
}

TEST(GameSettings, TheTestLocaleIsLookedUpOnlyWhileTheSwitchIsOn) {
  auto it = std::make_shared<LocaleTranslation>();
  it->locale = "it";
  struct Case {
    const char* name;
    std::string json;
    std::shared_ptr<const LocaleTranslation> expected;
  };
  // The switch decides what a failed lookup means, not whether a known table is found: with it
  // off, "it" still yields its table, while "zz" and "../x" leave the pointer null. With it on,
  // "zz" is an error, as the broken file cases below check.
  const std::vector<Case> cases = {
      {"switch off, known table", R"({"testingDefaultLocale": "it"})", it},
      {"switch off, no such table", R"({"testingDefaultLocale": "zz"})", nullptr},
      {"switch off, not a locale code", R"({"testingDefaultLocale": "../x"})", nullptr},
      {"switch on, known table", R"({"testingDefaultLocale": "it", "enableLocaleTesting": true})", it},
      {"no test locale", R"({"enableLocaleTesting": false})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const GameSettings> s;
    // A lookup can fail by returning null or by throwing, and with the switch off neither may
    // escape the parser. The assignment sits inside the macro so that s is filled for the check
    // below.
    ASSERT_NO_THROW(s = kelvash::setting::ParseGameSettings(
                        c.json, "settings/game_settings.json", [&](const std::string& code) {
                          if (code == "../x") kelvash::localization::TranslationAddress(code);  // throws as the loader does
                          return code == "it" ? it : nullptr;
                        }));
    EXPECT_EQ(s->testingDefaultLocale, c.expected);
  }
}

struct BrokenFile {
  const char* name;
  std::string json;
  std::string mentions;
};

TEST(GameSettings, ABrokenSettingsFileIsAClearError) {
  // The "zz" cases differ only in key order, so the switch has to count wherever it stands in the
  // object. The numbers lie just outside a 32-bit int: 2147483648 is one above the largest value,
  // -2147483649 one below the smallest. 18446744073709551615 taken as a signed 64-bit number would
  // turn into -1, which fits an int, so it has to be refused before any such conversion.
  const std::vector<BrokenFile> cases = {
      {"not JSON", R"({"contactEmail": )", "not valid JSON"},
      {"not an object", R"("contact")", "expected an object"},
      {"wrong type", R"({"overrideLevelNumber": "seven"})", "overrideLevelNumber: expected an integer"},
      {"bool as number", R"({"enableLocaleTesting": 1})", "enableLocaleTesting: expected true or false"},
      {"misspelt key", R"({"privacyPolicyLink": "https://x.example"})", "unknown key \"privacyPolicyLink\""},
      {"unknown test locale under the switch", R"({"enableLocaleTesting": true, "testingDefaultLocale": "zz"})",
       "no translation table for locale \"zz\""},
      {"switch after the unknown test locale", R"({"testingDefaultLocale": "zz", "enableLocaleTesting": true})",
       "no translation table for locale \"zz\""},
      {"test locale not text", R"({"testingDefaultLocale": 3})", "testingDefaultLocale: expected a string"},
      {"device not text", R"({"testDevices": ["A1", 2]})", "testDevices[1]"},
      {"level out of range", R"({"overrideLevelNumber": 99999999999})", "out of range"},
      {"level 2^64-1, not -1", R"({"overrideLevelNumber": 18446744073709551615})", "18446744073709551615 is out of range"},
      {"level 2^31", R"({"overrideLevelNumber": 2147483648})", "out of range"},
      {"level below the int range", R"({"overrideLevelNumber": -2147483649})", "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      kelvash::setting::ParseGameSettings(c.json, "settings/game_settings.json",
                                          [](const std::string&) { return nullptr; });
      // Reached only when the parser accepted the text. ADD_FAILURE doesn't end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("settings/game_settings.json"), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
  }
}

TEST(AdsSettings, ABrokenSettingsFileIsAClearError) {
  // Keys are matched with their case, so adID is refused rather than taken for adId. For a list
  // entry the message gives its position counted from 0, as in androidRewardedVideos[0].
  const std::vector<BrokenFile> cases = {
      {"not JSON", "[", "not valid JSON"},
      {"list not an array", R"({"androidInterstials": {"adId": "x"}})", "androidInterstials: expected an array"},
      {"entry field misspelt", R"({"iosRewardedVideos": [{"adID": "x"}]})", "unknown key \"adID\""},
      {"default not a bool", R"({"androidRewardedVideos": [{"adId": "x", "isDefault": "yes"}]})",
       "androidRewardedVideos[0] isDefault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      kelvash::setting::ParseAdsSettings(c.json, "settings/ads_settings.json");
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("settings/ads_settings.json"), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
  }
}

// The translation tables of the content folder, as the program finds them.
kelvash::setting::TableResolver ContentTables() {
  return [](const std::string& code) { return kelvash::localization::LoadLocaleTranslation(code); };
}

// GoogleTest builds a new fixture for each test, so each starts with its own world_ whose content
// path is set in SetUp. A test may point that world at another folder afterwards, as the last one
// does.
class ShippedSettings : public ::testing::Test {
 protected:
  void SetUp() override { world_.application().SetContentPath(KELVASH_CONTENT_DIR); }
  engine::World world_;
};

TEST_F(ShippedSettings, TheGameSettingsHoldRealAddressesAndAdUnits) {
  auto s = kelvash::setting::LoadGameSettings(std::string(kelvash::setting::kGameSettingsAddress), ContentTables());
  EXPECT_NE(s->contactEmail.find('@'), std::string::npos);
  for (const auto* link : {&s->legalLinks, &s->privacyPolicyLinkl, &s->facebookPage, &s->playstoreUrl}) {
    EXPECT_EQ(link->rfind("https://", 0), 0u) << *link;
    EXPECT_TRUE(engine::Application::IsOpenableUrl(*link)) << *link;
  }
  EXPECT_TRUE(engine::Application::IsOpenableUrl("mailto:" + s->contactEmail));
  for (const auto* id : {&s->androidInterstitial, &s->androidRewardedInterstitial, &s->androidRewarded})
    EXPECT_EQ(id->rfind("ca-app-pub-", 0), 0u) << *id;
  // The table is expected even though the switch is off in the same file. The check is an ASSERT
  // because the next line reads through the pointer.
  ASSERT_NE(s->testingDefaultLocale, nullptr);
  EXPECT_EQ(s->testingDefaultLocale->locale, "fr");
  EXPECT_FALSE(s->enableLocaleTesting) << "shipped with the test switches off";
  EXPECT_FALSE(s->overrideDefaultlevel);
  EXPECT_GE(s->overrideLevelNumber, 1);
}

TEST_F(ShippedSettings, TheAdsCatalogueHasOneDefaultPerKindAndPlatform) {
  auto ads = kelvash::setting::LoadAdsSettings();
  for (bool android : {true, false}) {
    EXPECT_FALSE(ads->GetDefaultInterstitialId(android).empty());
    EXPECT_FALSE(ads->GetDefaultRewardedInterstitialId(android).empty());
    EXPECT_FALSE(ads->GetDefaultRewardedVideoId(android).empty());
  }
  auto game = kelvash::setting::LoadGameSettings(std::string(kelvash::setting::kGameSettingsAddress), ContentTables());
  // These two Android ids are held in both settings files, so changing one of them in a single
  // file fails here.
  EXPECT_EQ(ads->GetDefaultInterstitialId(true), game->androidInterstitial);
  EXPECT_EQ(ads->GetDefaultRewardedVideoId(true), game->androidRewarded);
}

TEST_F(ShippedSettings, AMissingOrBrokenFileIsAnErrorLineAndEveryDefault) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> json;  // none: no file at all
    std::string mentions;
  };
  // Defaults replace the whole file, not just the faulty key. In the wrong type case contactEmail
  // and overrideDefaultlevel are well formed, yet the checks below still want an empty address,
  // false and level 1. Each file name also selects which loader the loop calls.
  const std::vector<Case> cases = {
      {"game settings missing", "game_settings.json", std::nullopt, "cannot be read"},
      {"game settings not JSON", "game_settings.json", R"({"contactEmail": )", "not valid JSON"},
      {"game settings wrong type", "game_settings.json",
       R"({"contactEmail": "a@b.example", "overrideDefaultlevel": true, "overrideLevelNumber": "7"})",
       "overrideLevelNumber: expected an integer"},
      {"game settings level wrapping", "game_settings.json",
       R"({"overrideDefaultlevel": true, "overrideLevelNumber": 18446744073709551615})", "out of range"},
      {"game settings test table missing under the switch", "game_settings.json",
       R"({"enableLocaleTesting": true, "testingDefaultLocale": "zz"})", "no translation table for locale \"zz\""},
      {"ads settings missing", "ads_settings.json", std::nullopt, "cannot be read"},
      {"ads settings wrong type", "ads_settings.json", R"({"androidInterstials": [{"adId": "x", "isDefault": 1}]})",
       "isDefault: expected true or false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir content;
    std::filesystem::create_directories(content / "settings");
    // The real tables are copied in so that the settings file is the only thing wrong with the
    // folder. Without a recursive option, copy takes the files directly inside translations and
    // doesn't descend into subfolders.
    std::filesystem::copy(std::filesystem::path(KELVASH_CONTENT_DIR) / "translations", content / "translations");
    if (c.json) test::WriteBytes(content / "settings" / c.file, *c.json);
    world_.application().SetContentPath(content.path());
    engine::LogCapture log;
    const std::string address = "settings/" + c.file;
    if (c.file == "game_settings.json") {
      std::shared_ptr<const GameSettings> s;
      ASSERT_NO_THROW(s = kelvash::setting::LoadGameSettings(address, ContentTables()));
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(s->contactEmail.empty());
      EXPECT_FALSE(s->overrideDefaultlevel);
      EXPECT_EQ(s->overrideLevelNumber, 1);
      EXPECT_FALSE(s->enableLocaleTesting);
      EXPECT_EQ(s->testingDefaultLocale, nullptr);
    } else {
      std::shared_ptr<const AdsSettings> ads;
      ASSERT_NO_THROW(ads = kelvash::setting::LoadAdsSettings(address));
      ASSERT_NE(ads, nullptr);
      EXPECT_TRUE(ads->androidInterstials.empty());
      EXPECT_EQ(ads->GetDefaultInterstitialId(true), "");
    }
    const auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(address), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("the default settings are used"), std::string::npos) << errors[0];
  }
}

}  // namespace
