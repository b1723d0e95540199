/*
 * Checks when a remotely announced version brings up the update prompt, and what happens once it
 * does. The fixture installs a scripted remote config and a recording analytics service. Each test
 * then puts a version_infos text into the config, calls the activator, and reads the outcome from
 * the objects' active flags and the recorded events. Separate tests pin down the JSON form of the
 * announcement and the version comparison. The last one runs a small shell script as the URL
 * opener to see which address really reaches it.
 */
#include "kelvash/update/update_modal_activator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <compare>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/world.h"
#include "kelvash/serialization/read_error.h"
#include "kelvash/update/version_json.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"
#include "services/remote_config.h"
#include "services/testing/scripted_backend.h"
#include "support/temp_dir.h"

namespace {

using kelvash::update::UpdateModalActivator;
using kelvash::update::VersionJson;

class UpdateModalActivatorTest : public ::testing::Test {
 protected:
  // The services are process-wide, so the doubles go in before the activator is created. The
  // prompt starts inactive, which means that finding it active later can only be the activator's
  // doing.
  void SetUp() override {
    services::SetRemoteConfig(config);
    services::SetAnalytics(analytics);
    prompt = world.CreateObject("UpdatePrompt");
    close = world.CreateObject("Close", prompt);
    prompt->SetActive(false);
    activator = world.CreateObject("UpdateModalActivator")->AddComponent<UpdateModalActivator>(
        [&](UpdateModalActivator& a) {
          // Both lists take shared handles, while the fixture keeps plain pointers to objects
          // created in the world. The close button is a child of the prompt, yet it is listed
          // separately because a forced update hides it while the prompt itself is shown.
          a.activateIfNewVersion = {prompt->shared_from_this()};
          a.disableWhenForceUpdate = {close->shared_from_this()};
        });
  }
  // Takes the doubles out of the process-wide slots, so that a later test does not run against
  // this test's config or events.
  void TearDown() override {
    services::SetRemoteConfig(nullptr);
    services::SetAnalytics(nullptr);
  }
  void Announce(const std::string& versionInfos) { config->SetActiveValues({{"version_infos", versionInfos}}); }

  engine::World world;
  std::shared_ptr<services::ScriptedRemoteConfig> config = std::make_shared<services::ScriptedRemoteConfig>();
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  engine::GameObject* prompt = nullptr;
  engine::GameObject* close = nullptr;
  UpdateModalActivator* activator = nullptr;
};

struct VersionCase {
  const char* name;
  std::optional<std::string> versionInfos;  // nullopt: no value at all
  const char* appVersion;
  bool shown;
  // True only in rows that both show the prompt and force the update. A forced announcement that
  // is not newer must leave the close button alone.
  bool closeHidden;
};

TEST_F(UpdateModalActivatorTest, ThePromptShowsOnlyForAStrictlyNewerVersion) {
  const std::vector<VersionCase> cases = {
      {"newer patch", R"({"version":"1.2.4","forceUpdate":false})", "1.2.3", true, false},
      {"newer patch, forced", R"({"version":"1.2.4","forceUpdate":true})", "1.2.3", true, true},
      {"same version", R"({"version":"1.2.3","forceUpdate":true})", "1.2.3", false, false},
      {"1.3 after 1.2.9", R"({"version":"1.3","forceUpdate":false})", "1.2.9", true, false},
      {"1.10 after 1.9", R"({"version":"1.10","forceUpdate":false})", "1.9", true, false},
      {"1.9 before 1.10", R"({"version":"1.9","forceUpdate":false})", "1.10", false, false},
      {"2.0 after 1.2.3", R"({"version":"2.0","forceUpdate":true})", "1.2.3", true, true},
      {"a forced 1.0 after 0.1.0", R"({"version":"1.0","forceUpdate":true})", "0.1.0", true, true},
      {"an announced 0.2 after 0.1.0", R"({"version":"0.2","forceUpdate":false})", "0.1.0", true, false},
      {"1.2 is 1.2.0", R"({"version":"1.2","forceUpdate":true})", "1.2.0", false, false},
      {"1.2.0.1 after 1.2", R"({"version":"1.2.0.1","forceUpdate":false})", "1.2", true, false},
      {"older", R"({"version":"1.2.2","forceUpdate":true})", "1.2.3", false, false},
      {"0.9.9 before 0.10", R"({"version":"0.9.9","forceUpdate":true})", "0.10", false, false},
      {"forceUpdate left out", R"({"version":"1.2.4"})", "1.2.3", true, false},
      {"a letter in the version", R"({"version":"1.2.3b","forceUpdate":true})", "1.2.3", false, false},
      {"a sign in the version", R"({"version":"-1.2.4","forceUpdate":true})", "1.2.3", false, false},
      {"parts past any integer type", R"({"version":"1.99999999999999999999999","forceUpdate":false})",
       "1.99999999999999999999998", true, false},
      {"an empty part", R"({"version":"1..3","forceUpdate":true})", "1.2.3", false, false},
      {"a trailing dot", R"({"version":"2.","forceUpdate":true})", "1.2.3", false, false},
      {"empty version", R"({"version":"","forceUpdate":true})", "1.2.3", false, false},
      {"null version", R"({"version":null,"forceUpdate":true})", "1.2.3", false, false},
      {"no version key", R"({"forceUpdate":true})", "1.2.3", false, false},
      {"forceUpdate not a boolean", R"({"version":"1.2.4","forceUpdate":"yes"})", "1.2.3", false, false},
      {"not an object", R"(["1.2.4"])", "1.2.3", false, false},
      {"not JSON", "1.2.4", "1.2.3", false, false},
      {"a number past the double range", R"({"version":"1.2.4","forceUpdate":true,"n":1e999})", "1.2.3", false,
       false},
      {"no value", std::nullopt, "1.2.3", false, false},
      {"app version not a number", R"({"version":"1.2.4","forceUpdate":true})", "dev", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so each starts from a hidden prompt, a visible close button and
    // no events. Otherwise a forced row would leave its close button hidden for the next.
    prompt->SetActive(false);
    close->SetActive(true);
    analytics->Clear();
    // A nullopt row sets an empty map, so the key itself is absent, which is a different case from
    // a key holding an empty text.
    config->SetActiveValues(c.versionInfos ? services::RemoteConfigService::Defaults{{"version_infos", *c.versionInfos}}
                                           : services::RemoteConfigService::Defaults{});
    EXPECT_EQ(activator->CheckAgainst(c.appVersion), c.shown);
    EXPECT_EQ(prompt->activeSelf(), c.shown);
    // activeSelf reads the button's own flag, so it is expected to be true even in rows where its
    // parent, the prompt, stays hidden.
    EXPECT_EQ(close->activeSelf(), !c.closeHidden);
    // Compares the whole list: exactly one event when the prompt is shown, forced or not, and none
    // otherwise.
    EXPECT_EQ(analytics->EventNames(),
              c.shown ? std::vector<std::string>{"update_modal_displayed"} : std::vector<std::string>{});
  }
}

TEST_F(UpdateModalActivatorTest, TheReadyChannelWithFalseDoesNothingAndWithTrueComparesWithTheAppsOwnVersion) {
  // 999.0.0 stands for a version above whatever the app reports, so only the flag passed to the
  // channel decides the first two checks.
  Announce(R"({"version":"999.0.0","forceUpdate":true})");
  activator->OnRemoteConfigInitialised(false);
  EXPECT_FALSE(prompt->activeSelf());
  EXPECT_TRUE(analytics->EventNames().empty());

  activator->OnRemoteConfigInitialised(true);
  EXPECT_TRUE(prompt->activeSelf());
  EXPECT_FALSE(close->activeSelf());

  // The previous step left the prompt active, so it is hidden again to make the last check
  // meaningful.
  prompt->SetActive(false);
  // Announces the app's own version as a forced update. Equal is not newer, so nothing may appear,
  // which also shows that the comparison uses engine::Application::version().
  Announce(ToJsonText(VersionJson{engine::Application::version(), true}));
  activator->OnRemoteConfigInitialised(true);
  EXPECT_FALSE(prompt->activeSelf()) << "the app's own version announced";
}

TEST(VersionJson, ItsJsonFormHasExactlyTheTwoKeys) {
  const VersionJson v{"1.2.3", true};
  // Compared as text, so the key order and the absence of spaces are fixed as well as the keys.
  EXPECT_EQ(ToJsonText(v), R"({"version":"1.2.3","forceUpdate":true})");
  EXPECT_EQ(kelvash::update::ReadVersionJson(ToJsonText(v)), v);
}

TEST(VersionJson, VersionsCompareTheirPartsAsNumbers) {
  using std::strong_ordering;
  struct Case {
    const char* a;
    const char* b;
    // nullopt when either text is not a version: such a pair has no order at all, not even equal.
    std::optional<strong_ordering> order;
  };
  // Leading zeros do not count, so 01.002 equals 1.2. The pair 2147483648 and 2147483647 straddles
  // the limit of a signed 32-bit integer. A blank, a sign, a letter or an empty part on either
  // side leaves no order.
  const std::vector<Case> cases = {
      {"1.2.3", "1.2.3", strong_ordering::equal},   {"1.10", "1.9", strong_ordering::greater},
      {"1.0", "0.1.0", strong_ordering::greater},   {"0.2", "0.1.0", strong_ordering::greater},
      {"1.2", "1.2.0.0", strong_ordering::equal},   {"1.2", "1.2.0.1", strong_ordering::less},
      {"01.002", "1.2", strong_ordering::equal},    {"2147483648", "2147483647", strong_ordering::greater},
      {"12", "9.99", strong_ordering::greater},     {"0", "0.0", strong_ordering::equal},
      {"1.2.3b", "1.2.3", std::nullopt},            {"1 .2", "1.2", std::nullopt},
      {"", "1", std::nullopt},                      {"+1", "1", std::nullopt},
      {"1", "-1", std::nullopt},                    {".1", "1", std::nullopt},
      {"1.", "1", std::nullopt},                    {"1..2", "1.2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " against " + c.b);
    EXPECT_EQ(kelvash::update::CompareVersions(c.a, c.b), c.order);
    // The other way round reads the same, turned over.
    const auto back = kelvash::update::CompareVersions(c.b, c.a);
    // ASSERT rather than EXPECT, because the lines below dereference c.order whenever back holds a
    // value.
    ASSERT_EQ(back.has_value(), c.order.has_value());
    if (back) {
      // Comparing 0 with an ordering reverses it: less becomes greater, greater becomes less, and
      // equal stays equal.
      EXPECT_EQ(*back, 0 <=> *c.order);
    }
  }
}

TEST(UpdateModalActivator, TheUpdateButtonOpensTheStoreAddress) {
  test::TempDir dir;
  const auto record = dir / "args";
  const auto script = dir / "opener.sh";
  {
    // The script prints its arguments one per line into a .tmp file and then renames it. The
    // record therefore appears only when complete, and the wait below cannot catch it half
    // written. The enclosing block closes the stream before the script is run.
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".tmp' && mv '" << record.string()
        << ".tmp' '" << record.string() << "'\n";
  }
  // The file needs execute permission to be started as a program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  engine::World world;
  world.application().SetUrlOpener(script.string());
  auto settings = std::make_shared<kelvash::setting::GameSettings>();
  settings->playstoreUrl = "https://play.example/store/apps/details?id=com.example.game";
  auto* activator = world.CreateObject("UpdateModalActivator")->AddComponent<UpdateModalActivator>(
      [&](UpdateModalActivator& a) { a.settings = settings; });
  activator->GoToStore();
  // The opener may still be running when GoToStore returns, so this polls every 10 ms, for about 5
  // seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The newline comes from the script's printf. A second argument would add a line, so equality
  // also proves that the address arrived alone and unaltered.
  EXPECT_EQ(test::ReadBytes(record), settings->playstoreUrl + "\n");
}

}  // namespace
