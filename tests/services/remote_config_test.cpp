/*
 * Pins down how configuration values are read, fetched and put into force. A value comes from the
 * activated remote set, else from the registered defaults, else it is empty, and typed reads
 * convert that text and report whether they could. Fetched values wait until Activate makes them
 * count. The embedded service fetches from an override file in a data folder, and its completions
 * need a live engine::World whose frames are stepped. The last test covers the process-wide slots,
 * which it hands back to their embedded defaults.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "services/backend_dependencies.h"
#include "services/embedded_remote_config.h"
#include "services/remote_config.h"
#include "services/testing/scripted_backend.h"
#include "support/temp_dir.h"

namespace {

using services::EmbeddedRemoteConfig;
using services::FetchStatus;
using services::ValueInfo;
using services::ValueSource;
using std::chrono::seconds;

// --- typed reads ---------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::optional<std::string> defaultText;  // registered default of "k"
  std::optional<std::string> remoteText;   // activated remote value of "k"
  ValueSource source;
  std::string text;
  bool boolean;
  // Kept apart from the value because false and 0 are also what a failed conversion returns. For
  // "5" the boolean is false and not converted; for "off" it is false and converted.
  bool booleanConverted;
  std::int64_t integer;
  bool integerConverted;
};

// A key with no value at all counts as converted to false and 0. An empty default differs: it
// converts to false but not to an integer.
TEST(RemoteConfigValues, TypedReadsOfMissingDefaultAndRemoteValues) {
  // The integer cases sit at the edges of the range: 9223372036854775808 is one past the largest
  // signed 64-bit value, while the same digits with a minus are the smallest and still fit. One
  // leading sign is accepted, but not two, nor a space before the number or letters after it.
  const std::vector<ReadCase> cases = {
      {"neither: empty, false, 0", std::nullopt, std::nullopt, ValueSource::Static, "", false, true, 0, true},
      {"default integer", "5", std::nullopt, ValueSource::Default, "5", false, false, 5, true},
      {"remote wins over default", "5", "-12", ValueSource::Remote, "-12", false, false, -12, true},
      {"remote only", std::nullopt, "true", ValueSource::Remote, "true", true, true, 0, false},
      {"booleans in any case", "True", std::nullopt, ValueSource::Default, "True", true, true, 0, false},
      {"one is true", "1", std::nullopt, ValueSource::Default, "1", true, true, 1, true},
      {"off is false", "off", std::nullopt, ValueSource::Default, "off", false, true, 0, false},
      {"empty default", "", std::nullopt, ValueSource::Default, "", false, true, 0, false},
      {"trailing letters", "12abc", std::nullopt, ValueSource::Default, "12abc", false, false, 0, false},
      {"plus sign", "+7", std::nullopt, ValueSource::Default, "+7", false, false, 7, true},
      {"two signs", "+-7", std::nullopt, ValueSource::Default, "+-7", false, false, 0, false},
      {"space", " 5", std::nullopt, ValueSource::Default, " 5", false, false, 0, false},
      {"past 64 bits", "9223372036854775808", std::nullopt, ValueSource::Default, "9223372036854775808", false,
       false, 0, false},
      {"smallest 64-bit", "-9223372036854775808", std::nullopt, ValueSource::Default, "-9223372036854775808", false,
       false, INT64_MIN, true},
      {"JSON object", "{\"level\":3}", std::nullopt, ValueSource::Default, "{\"level\":3}", false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    services::ScriptedRemoteConfig config;
    if (c.defaultText) config.SetDefaults({{"k", *c.defaultText}});
    // Puts the remote values into force directly, with no fetch or activation, so this test covers
    // reading alone.
    if (c.remoteText) config.SetActiveValues({{"k", *c.remoteText}});

    // The reads share one info, so each typed read has to set the conversion flag itself. For "1"
    // both say true; for "true" the boolean says true and the integer must turn it back to false.
    ValueInfo info;
    EXPECT_EQ(config.GetString("k", &info), c.text);
    EXPECT_EQ(info.source, c.source);
    EXPECT_EQ(config.GetBoolean("k", &info), c.boolean);
    EXPECT_EQ(info.conversionSuccessful, c.booleanConverted);
    EXPECT_EQ(config.GetLong("k", &info), c.integer);
    EXPECT_EQ(info.conversionSuccessful, c.integerConverted);
    EXPECT_EQ(info.source, c.source);
  }
}

// "nan" and "inf" are refused although strtod would take them, and so is "1e400", which is past
// the range of a double. The comma in "1,5" fails the whole text instead of giving 1.
TEST(RemoteConfigValues, DoublesReadDecimalNumbersOnly) {
  struct Case {
    const char* text;
    double value;
    bool converted;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5, true}, {"-2", -2, true}, {"1e3", 1000, true}, {"nan", 0, false}, {"inf", 0, false},
      {"1e400", 0, false}, {"1,5", 0, false}, {"", 0, false}, {"+-1", 0, false}, {"+1.5", 1.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    services::ScriptedRemoteConfig config;
    config.SetActiveValues({{"k", c.text}});
    ValueInfo info;
    EXPECT_EQ(config.GetDouble("k", &info), c.value);
    EXPECT_EQ(info.conversionSuccessful, c.converted);
  }
}

// Follows one key through the three places a value can be: registered default, fetched and
// waiting, active. Activate returns true only when something was waiting, and a second call leaves
// the active value in place.
TEST(RemoteConfigValues, FetchedValuesCountOnlyOnceActivated) {
  services::RemoteConfigValues values;
  values.SetDefaults({{"k", "default"}});
  values.StoreFetched({{"k", "fetched"}});
  EXPECT_EQ(values.GetString("k", nullptr), "default");
  EXPECT_TRUE(values.Activate());
  EXPECT_EQ(values.GetString("k", nullptr), "fetched");
  EXPECT_FALSE(values.Activate()) << "nothing new was waiting";
  EXPECT_EQ(values.GetString("k", nullptr), "fetched");
}

// --- the embedded service and its override file ---------------------------------

class EmbeddedRemoteConfigTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir / std::string(EmbeddedRemoteConfig::kFileName); }

  // Fetches and activates as the game does, frames between the steps.
  FetchStatus FetchAndActivate(seconds expiration = seconds(0)) {
    std::optional<FetchStatus> fetched;
    bool activated = false;
    config.Fetch(expiration, [&](FetchStatus s) {
      fetched = s;
      config.Activate([&](bool) { activated = true; });
    });
    EXPECT_FALSE(fetched) << "never completes inside the call";
    // Steps up to ten frames until the activation has completed. The status is then set, because
    // Activate is only called after it is stored.
    EXPECT_TRUE(world.RunUntil([&] { return activated; }, 1.0f / 60, 10));
    return fetched.value_or(FetchStatus::Failure);
  }

  engine::World world;
  test::TempDir dir;
  // Built from dir, so dir has to be declared above it. It is also destroyed first, while the
  // world and the folder still exist.
  EmbeddedRemoteConfig config{dir.path()};
};

struct OverrideCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  FetchStatus status;
  // Error lines logged by the fetch under test. A refused file costs exactly one, and the test
  // wants the file's path in it.
  int errorLines;
  std::string ratingRatio;
  std::string adDisplayData;
  std::string showInvite;
};

// A good file replaces the whole remote set: with "{}" or no file, rating_ratio drops from 7 to
// its default, 20. A refused file changes nothing, so the 7 stays. One bad value, such as a null,
// refuses the whole file.
TEST_F(EmbeddedRemoteConfigTest, EachFetchReadsTheOverrideFileAfresh) {
  // One byte over the size bound, the smallest file that has to be refused for its length.
  const std::string big(EmbeddedRemoteConfig::kMaxFileBytes + 1, ' ');
  // Values that aren't text in the file are served as JSON text: 9 becomes "9", true becomes
  // "true", and the object comes back without its space, as {"level":3}.
  const std::vector<OverrideCase> cases = {
      {"valid file replaces the earlier one", R"({"rating_ratio": 9, "ad_display_data": {"level": 3}})",
       FetchStatus::Success, 0, "9", R"({"level":3})", "false"},
      {"texts and booleans", R"({"rating_ratio": "11", "show_fb_invite": true})", FetchStatus::Success, 0, "11",
       "default-ads", "true"},
      {"file removed: the defaults serve", std::nullopt, FetchStatus::Success, 0, "20", "default-ads", "false"},
      {"empty object: the defaults serve", "{}", FetchStatus::Success, 0, "20", "default-ads", "false"},
      {"not JSON", "{\"rating_ratio\": ", FetchStatus::Failure, 1, "7", "default-ads", "false"},
      {"not an object", "[1, 2]", FetchStatus::Failure, 1, "7", "default-ads", "false"},
      {"a null value", R"({"rating_ratio": null})", FetchStatus::Failure, 1, "7", "default-ads", "false"},
      {"a number past the double range", R"({"rating_ratio": 8e0442})", FetchStatus::Failure, 1, "7", "default-ads",
       "false"},
      {"empty file", "", FetchStatus::Failure, 1, "7", "default-ads", "false"},
      {"larger than the bound", big, FetchStatus::Failure, 1, "7", "default-ads", "false"},
  };
  config.SetDefaults({{"rating_ratio", "20"}, {"ad_display_data", "default-ads"}, {"show_fb_invite", "false"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state before: an earlier fetch brought rating_ratio 7.
    test::WriteBytes(File(), R"({"rating_ratio": 7})");
    ASSERT_EQ(FetchAndActivate(), FetchStatus::Success);
    ASSERT_EQ(config.GetString("rating_ratio"), "7");

    if (c.file) {
      test::WriteBytes(File(), *c.file);
    } else {
      std::filesystem::remove(File());
    }
    // Made after the setup fetch, so only lines from the fetch under test are counted.
    engine::LogCapture log;
    EXPECT_EQ(FetchAndActivate(), c.status);
    const auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), static_cast<size_t>(c.errorLines));
    if (!errors.empty()) {
      EXPECT_NE(errors[0].find(File().string()), std::string::npos) << errors[0];
    }
    EXPECT_EQ(config.GetString("rating_ratio"), c.ratingRatio);
    EXPECT_EQ(config.GetString("ad_display_data"), c.adDisplayData);
    EXPECT_EQ(config.GetString("show_fb_invite"), c.showInvite);
  }
}

// The second fetch finds the first one younger than 3600 seconds, reports Success and leaves the
// file unread, so 7 stays although the file says 8. An expiration of 0 accepts no cached values
// and reads the 8.
TEST_F(EmbeddedRemoteConfigTest, AFetchWithinTheCacheExpirationKeepsTheCachedValues) {
  test::WriteBytes(File(), R"({"rating_ratio": 7})");
  ASSERT_EQ(FetchAndActivate(seconds(3600)), FetchStatus::Success);
  test::WriteBytes(File(), R"({"rating_ratio": 8})");
  EXPECT_EQ(FetchAndActivate(seconds(3600)), FetchStatus::Success);
  EXPECT_EQ(config.GetString("rating_ratio"), "7") << "cached within the hour";
  EXPECT_EQ(FetchAndActivate(seconds(0)), FetchStatus::Success);
  EXPECT_EQ(config.GetString("rating_ratio"), "8") << "zero always fetches";
}

// Only a fetch that succeeded starts the cache period. If the failed one counted too, the repaired
// file would go unread for an hour.
TEST_F(EmbeddedRemoteConfigTest, AFailedFetchLeavesTheCacheEmptySoTheNextOneReads) {
  test::WriteBytes(File(), "oops");
  {
    // The capture covers the failing fetch only, where an error line is expected.
    engine::LogCapture log;
    EXPECT_EQ(FetchAndActivate(seconds(3600)), FetchStatus::Failure);
  }
  test::WriteBytes(File(), R"({"rating_ratio": 8})");
  EXPECT_EQ(FetchAndActivate(seconds(3600)), FetchStatus::Success);
  EXPECT_EQ(config.GetString("rating_ratio"), "8");
}

// With no folder there is no file to read, and the fetch still succeeds, as it does when the file
// is missing. A key with neither value nor default reads as empty text.
TEST(EmbeddedRemoteConfig, WithoutADataFolderItServesTheDefaults) {
  engine::World world;
  EmbeddedRemoteConfig config;
  config.SetDefaults({{"k", "v"}});
  bool done = false;
  config.Fetch(seconds(0), [&](FetchStatus s) {
    EXPECT_EQ(s, FetchStatus::Success);
    config.Activate([&](bool) { done = true; });
  });
  ASSERT_TRUE(world.RunUntil([&] { return done; }, 1.0f / 60, 10));
  EXPECT_EQ(config.GetString("k"), "v");
  EXPECT_EQ(config.GetString("other"), "");
}

TEST(EmbeddedRemoteConfig, CompletionsRunOnTheMainThreadInALaterFrameAndNotAfterTheWorldEnds) {
  const auto mainThread = std::this_thread::get_id();
  // Lives outside the block, so a completion that ran while the world was being torn down would
  // still have a valid place to write and would show in the final count.
  std::vector<std::string> order;
  {
    engine::World world;
    EmbeddedRemoteConfig config;
    services::EmbeddedDependencyService dependencies;
    dependencies.CheckAndFixDependencies([&](services::DependencyStatus s) {
      EXPECT_EQ(s, services::DependencyStatus::Available);
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      order.push_back("check");
    });
    config.SetDefaults({}, [&] { order.push_back("defaults"); });
    config.Fetch(seconds(0), [&](FetchStatus) { order.push_back("fetch"); });
    config.Activate([&](bool) { order.push_back("activate"); });
    EXPECT_TRUE(order.empty());
    // A single step runs the four completions in the order of the calls, even though they come
    // from two different services.
    world.Step(1.0f / 60);
    EXPECT_EQ(order, (std::vector<std::string>{"check", "defaults", "fetch", "activate"}));

    // No step follows, so this completion is still queued when the block ends and the world goes.
    config.Fetch(seconds(0), [&](FetchStatus) { order.push_back("late"); });
  }
  EXPECT_EQ(order.size(), 4u) << "a completion for an ended world never runs";
}

TEST(RemoteConfigAccess, TheProcessWideServiceIsTheOneSetLastAndTheEmbeddedDefaultOtherwise) {
  auto scripted = std::make_shared<services::ScriptedRemoteConfig>();
  services::SetRemoteConfig(scripted);
  EXPECT_EQ(services::RemoteConfig(), scripted);
  // Null doesn't empty this slot: it brings back the embedded service, so callers get a service
  // even when none was set. The dependency slot below follows the same rule.
  services::SetRemoteConfig(nullptr);
  EXPECT_NE(services::RemoteConfig(), nullptr);
  EXPECT_NE(services::RemoteConfig(), scripted);
  EXPECT_NE(dynamic_cast<EmbeddedRemoteConfig*>(services::RemoteConfig().get()), nullptr);

  auto dependencies = std::make_shared<services::ScriptedDependencyService>();
  services::SetBackendDependencies(dependencies);
  EXPECT_EQ(services::BackendDependencies(), dependencies);
  services::SetBackendDependencies(nullptr);
  EXPECT_NE(dynamic_cast<services::EmbeddedDependencyService*>(services::BackendDependencies().get()), nullptr);
}

}  // namespace
