/*
 * Checks how remote config texts become typed values: the list of defaults and its typed entries,
 * the ad display record, and the reads by key that the game makes. The first groups call the
 * parsers directly with tables of texts, where an empty optional marks a text that must throw. The
 * last group installs a scripted config service and goes through the key-based functions, which
 * take a value in force and hand it to the same kind of parsing. Malformed entries in the list of
 * defaults throw ContentError, while malformed records and numbers read by key throw
 * SaveReadError.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/firebase/ads_display_data.h"
#include "kelvash/firebase/remote_config_defaults.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/core/content_file.h"
#include "kelvash/serialization/read_error.h"
#include "kelvash/update/version_json.h"
#include "services/remote_config.h"
#include "services/testing/scripted_backend.h"

namespace {

using kelvash::firebase::AdsDisplayData;
using kelvash::firebase::ParseType;
using kelvash::firebase::RemoteConfigDefaultValues;
using kelvash::core::ContentError;
using kelvash::serialization::SaveReadError;

// --- RemoteConfigDefaultValues --------------------------------------------------

TEST(RemoteConfigDefaultValues, GetValueReadsTheTextByItsType) {
  using Typed = RemoteConfigDefaultValues::Typed;
  struct Case {
    RemoteConfigDefaultValues entry;
    std::optional<Typed> value;  // nullopt: throws ContentError
  };
  // Int accepts the whole int range and nothing past it: "-2147483648" reads as INT_MIN, while
  // "2147483648" is one above INT_MAX and throws instead of wrapping. Trailing text as in "4x"
  // also throws. Bool behaves differently: "True" and "1" do not throw but quietly read as false.
  const std::vector<Case> cases = {
      {{"k", "42", ParseType::Int}, Typed{42}},
      {{"k", "-2147483648", ParseType::Int}, Typed{INT_MIN}},
      {{"k", "2147483648", ParseType::Int}, std::nullopt},
      {{"k", "4x", ParseType::Int}, std::nullopt},
      {{"k", "", ParseType::Int}, std::nullopt},
      {{"k", "1.5", ParseType::Float}, Typed{1.5f}},
      {{"k", "abc", ParseType::Float}, std::nullopt},
      {{"k", "true", ParseType::Bool}, Typed{true}},
      {{"k", "True", ParseType::Bool}, Typed{false}},  // case counts
      {{"k", "1", ParseType::Bool}, Typed{false}},
      {{"k", "{\"a\":1}", ParseType::String}, Typed{std::string("{\"a\":1}")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.Value);
    if (c.value) {
      EXPECT_EQ(c.entry.GetValue(), *c.value);
    } else {
      EXPECT_THROW(c.entry.GetValue(), ContentError);
    }
  }
}

TEST(RemoteConfigDefaultValues, TheListFileIsCheckedEntryByEntry) {
  struct Case {
    const char* name;
    const char* text;
  };
  // The list is strict: an unknown member is refused just like a missing one, and a number must be
  // written as text. The last text is well-formed JSON whose number overflows a double, and it has
  // to surface as the same ContentError.
  const std::vector<Case> refused = {
      {"not JSON", "[{"},
      {"an object, not a list", R"({"Key": "a", "Value": "1", "Type": "Int"})"},
      {"unknown member", R"([{"Key": "a", "Value": "1", "Type": "Int", "Comment": ""}])"},
      {"missing type", R"([{"Key": "a", "Value": "1"}])"},
      {"unknown type", R"([{"Key": "a", "Value": "1", "Type": "Long"}])"},
      {"value not a text", R"([{"Key": "a", "Value": 1, "Type": "Int"}])"},
      {"a number past the double range", "[1e999]"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(kelvash::firebase::ParseRemoteConfigDefaults(c.text, "test.json"), ContentError);
  }
  const auto list = kelvash::firebase::ParseRemoteConfigDefaults(
      R"([{"Key": "a", "Value": "1", "Type": "Int"}, {"Key": "a", "Value": "x", "Type": "String"}])", "test.json");
  // Both entries survive in file order, so the second one, of type String, is at index 1.
  ASSERT_EQ(list.size(), 2u) << "duplicates are left for the manager to report";
  EXPECT_EQ(list[1].Type, ParseType::String);
}

TEST(RemoteConfigDefaultValues, AMissingFileIsAnErrorLineAndNoDefaults) {
  engine::World world;
  // The loader is given only a relative path, so the content root has to be set on the application
  // before it is called.
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  engine::LogCapture log;
  EXPECT_TRUE(kelvash::firebase::LoadRemoteConfigDefaults("settings/no_such_file.json").empty());
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
}

// The authored defaults: one entry per key the game reads, each in its form.
TEST(RemoteConfigDefaultValues, TheAuthoredDefaultsHoldEveryKeyOnceInItsForm) {
  engine::World world;
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  engine::LogCapture log;
  const auto defaults = kelvash::firebase::LoadRemoteConfigDefaults();
  // The loader reports a failure as an error line and an empty list, so a clean log is checked
  // before the contents.
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());

  namespace keys = kelvash::firebase::remote_keys;
  const std::set<std::string> expected = {
      std::string(keys::kVersionInfos),  std::string(keys::kShowFbInvite), std::string(keys::kAdDisplayData),
      std::string(keys::kRatingFirstDisplay), std::string(keys::kRatingRatio), std::string(keys::kBonusOffer),
      std::string(keys::kImageApiFolder)};
  std::map<std::string, RemoteConfigDefaultValues> byKey;
  // emplace reports false when the key is already in the map, which is how a duplicate shows up.
  for (const auto& d : defaults) EXPECT_TRUE(byKey.emplace(d.Key, d).second) << "twice: " << d.Key;
  std::set<std::string> found;
  for (const auto& [key, d] : byKey) found.insert(key);
  // Comparing whole sets reports a missing key and an unexpected one alike.
  EXPECT_EQ(found, expected);

  // Indexing the map with an absent key inserts an empty entry. The key comparison above is
  // therefore finished first, and a missing key reaches these lines as an empty text.
  EXPECT_NO_THROW(kelvash::update::ReadVersionJson(byKey[std::string(keys::kVersionInfos)].Value));
  EXPECT_TRUE(kelvash::update::CompareVersions(
      kelvash::update::ReadVersionJson(byKey[std::string(keys::kVersionInfos)].Value).version, "0"));
  EXPECT_NO_THROW(kelvash::firebase::ReadAdsDisplayData(byKey[std::string(keys::kAdDisplayData)].Value));
  const auto& invite = byKey[std::string(keys::kShowFbInvite)];
  EXPECT_EQ(invite.Type, ParseType::Bool);
  // The text itself is compared because GetValue would not complain: it reads a spelling such as
  // "True" as false.
  EXPECT_TRUE(invite.Value == "true" || invite.Value == "false") << invite.Value;
  for (auto key : {keys::kRatingFirstDisplay, keys::kRatingRatio}) {
    const auto& d = byKey[std::string(key)];
    EXPECT_EQ(d.Type, ParseType::Int);
    // For Int entries a malformed number makes GetValue throw, so the absence of an exception is
    // the check.
    EXPECT_NO_THROW(d.GetValue()) << key;
  }
  // The parser throws on text that is not JSON, which ends the test as a failure.
  const auto offer = nlohmann::json::parse(byKey[std::string(keys::kBonusOffer)].Value);
  ASSERT_TRUE(offer.is_object());
  for (const char* member : {"percent", "minPurchase", "label"}) EXPECT_TRUE(offer.contains(member)) << member;
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with the prefix.
  EXPECT_EQ(byKey[std::string(keys::kImageApiFolder)].Value.rfind("https://", 0), 0u);
}

// --- AdsDisplayData ---------------------------------------------------------------

TEST(AdsDisplayData, ReadingKeepsDefaultsForKeysLeftOutAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    std::optional<AdsDisplayData> data;  // nullopt: throws SaveReadError
  };
  // Members left out keep level 10, before 2 and after 1, so {"after": 4} gives {10, 2, 4}.
  // Unknown members are ignored here, unlike in the list of defaults. A member that is present
  // must be a whole number within int range: null does not count as left out, 1.5 is not
  // truncated, and 2147483648 and -2147483649, one past either end, are refused.
  const std::vector<Case> cases = {
      {R"({"level": 3, "before": 2, "after": 1})", AdsDisplayData{3, 2, 1}},
      {R"({"after": 4})", AdsDisplayData{10, 2, 4}},
      {R"({})", AdsDisplayData{}},
      {R"({"level": 3, "extra": "ignored"})", AdsDisplayData{3, 2, 1}},
      {R"({"level": -5})", AdsDisplayData{-5, 2, 1}},
      {"", std::nullopt},
      {"[1]", std::nullopt},
      {"\"{}\"", std::nullopt},
      {R"({"level": "3"})", std::nullopt},
      {R"({"level": 1.5})", std::nullopt},
      {R"({"level": null})", std::nullopt},
      {R"({"after": 2147483648})", std::nullopt},
      {R"({"before": -2147483649})", std::nullopt},
      {R"({"after": 1e999})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.data) {
      EXPECT_EQ(kelvash::firebase::ReadAdsDisplayData(c.text), *c.data);
    } else {
      EXPECT_THROW(kelvash::firebase::ReadAdsDisplayData(c.text), SaveReadError);
    }
  }
  // The zero matters in this round trip: if before were dropped when written, it would come back
  // as its default of 2.
  EXPECT_EQ(kelvash::firebase::ReadAdsDisplayData(kelvash::firebase::ToJsonText(AdsDisplayData{7, 0, 3})),
            (AdsDisplayData{7, 0, 3}));
}

TEST(AdsDisplayData, AnInterstitialFollowsMultiplesOnEachSideOfTheSplitLevelButNeverAtIt) {
  struct Case {
    AdsDisplayData data;
    int completed;
    bool due;
  };
  // The split level chooses the divisor: below it before is used, above it after. With {10, 2, 3},
  // 12 lies above 10 and 12 % 3 is 0, so an interstitial is due, while 11 leaves 2. At 10 itself
  // none is due although 10 is a multiple of 2. A zero divisor has to be ruled out before the
  // remainder is taken, since dividing by zero is undefined.
  const std::vector<Case> cases = {
      {{3, 2, 1}, 7, true},    // above: every level
      {{3, 2, 1}, 3, false},   // at the split level
      {{3, 2, 1}, 2, true},    // below, a multiple of 2
      {{3, 2, 1}, 1, false},   // below, not a multiple of 2
      {{10, 2, 3}, 11, false}, // above, not a multiple of 3
      {{10, 2, 3}, 12, true},
      {{10, 2, 3}, 10, false},
      {{10, 0, 1}, 4, false},  // before 0 never matches
      {{10, 2, 0}, 12, false}, // after 0 never matches
      {{10, 2, -3}, 12, true}, // a negative divisor still divides
      {{0, 2, -1}, INT_MAX, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.data.level << " before " << c.data.before << " after "
                                    << c.data.after << ", completed " << c.completed);
    EXPECT_EQ(c.data.InterstitialDueAfter(c.completed), c.due);
  }
}

// --- the game's reads by key ---------------------------------------------------------

class RemoteValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { services::SetRemoteConfig(config); }
  void TearDown() override { services::SetRemoteConfig(nullptr); }

  engine::World world;
  std::shared_ptr<services::ScriptedRemoteConfig> config = std::make_shared<services::ScriptedRemoteConfig>();
};

TEST_F(RemoteValuesTest, KeysWithNeitherValueReadAsEmptyFalseAndZero) {
  namespace keys = kelvash::firebase::remote_keys;
  EXPECT_EQ(kelvash::firebase::RemoteText(keys::kImageApiFolder), "");
  EXPECT_FALSE(kelvash::firebase::RemoteBoolean(keys::kShowFbInvite));
  // A key with no value at all reads as 0. That differs from an active value that is an empty
  // text, which makes RatingDueAfter throw in the next test.
  EXPECT_EQ(kelvash::firebase::RemoteInteger(keys::kRatingRatio), 0);
  EXPECT_FALSE(kelvash::firebase::RatingDueAfter(20)) << "0 never matches";
  EXPECT_THROW(kelvash::firebase::RemoteAdsDisplayData(), SaveReadError) << "an empty text is no record";
}

TEST_F(RemoteValuesTest, TheRatingIsDueAtMultiplesOfEitherNonZeroValue) {
  struct Case {
    std::string first;
    std::string ratio;
    int completed;
    std::optional<bool> due;  // nullopt: throws SaveReadError
  };
  // Either divisor is enough: with 5 and 20, level 10 is due through the 5 alone. Zero switches a
  // divisor off. In the last row 5 is already a multiple of the first value, yet the empty second
  // one still throws, so a match on the first does not hide a malformed second.
  const std::vector<Case> cases = {
      {"5", "20", 20, true},  {"5", "20", 10, true}, {"5", "20", 7, false}, {"0", "20", 40, true},
      {"0", "0", 20, false},  {"3", "0", 9, true},   {"-4", "0", 8, true},  {"x", "20", 20, std::nullopt},
      {"5", "", 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.ratio + " at " + std::to_string(c.completed));
    config->SetActiveValues({{"rating_first_display", c.first}, {"rating_ratio", c.ratio}});
    if (c.due) {
      EXPECT_EQ(kelvash::firebase::RatingDueAfter(c.completed), *c.due);
    } else {
      EXPECT_THROW(kelvash::firebase::RatingDueAfter(c.completed), SaveReadError);
    }
  }
}

TEST_F(RemoteValuesTest, TheAdDisplayDataIsReadFromTheValueInForce) {
  config->SetDefaults({{"ad_display_data", R"({"level":10,"before":2,"after":1})"}});
  EXPECT_EQ(kelvash::firebase::RemoteAdsDisplayData(), (AdsDisplayData{10, 2, 1}));
  // The active text takes the place of the default one; the members it leaves out have the
  // record's own defaults.
  config->SetActiveValues({{"ad_display_data", R"({"level":3})"}});
  EXPECT_EQ(kelvash::firebase::RemoteAdsDisplayData(), (AdsDisplayData{3, 2, 1}));
  // A malformed active value throws and does not fall back to the valid default that is still
  // registered.
  config->SetActiveValues({{"ad_display_data", "not json"}});
  EXPECT_THROW(kelvash::firebase::RemoteAdsDisplayData(), SaveReadError);
}

}  // namespace
