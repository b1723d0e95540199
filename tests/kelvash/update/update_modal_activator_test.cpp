#include "kelvash/update/update_modal_activator.h"

#include <gtest/gtest.h>

#include <chrono>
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
#include "services/recording_analytics.h"
#include "services/remote_config.h"
#include "services/scripted_backend.h"
#include "support/temp_dir.h"

namespace {

using kelvash::update::UpdateModalActivator;
using kelvash::update::VersionJson;

class UpdateModalActivatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::SetRemoteConfig(config);
    services::SetAnalytics(analytics);
    prompt = world.CreateObject("UpdatePrompt");
    close = world.CreateObject("Close", prompt);
    prompt->SetActive(false);
    activator = world.CreateObject("UpdateModalActivator")->AddComponent<UpdateModalActivator>(
        [&](UpdateModalActivator& a) {
          a.activateIfNewVersion = {prompt->shared_from_this()};
          a.disableWhenForceUpdate = {close->shared_from_this()};
        });
  }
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
  bool closeHidden;
};

TEST_F(UpdateModalActivatorTest, ThePromptShowsOnlyForAStrictlyGreaterJoinedNumber) {
  const std::vector<VersionCase> cases = {
      {"newer patch", R"({"version":"1.2.4","forceUpdate":false})", "1.2.3", true, false},
      {"newer patch, forced", R"({"version":"1.2.4","forceUpdate":true})", "1.2.3", true, true},
      {"same version", R"({"version":"1.2.3","forceUpdate":true})", "1.2.3", false, false},
      {"1.3 is 103 against 10209", R"({"version":"1.3","forceUpdate":false})", "1.2.9", false, false},
      {"1.10 is 1010 against 109", R"({"version":"1.10","forceUpdate":false})", "1.9", true, false},
      {"2.0 is 200 against 10203", R"({"version":"2.0","forceUpdate":true})", "1.2.3", false, false},
      {"older", R"({"version":"1.2.2","forceUpdate":true})", "1.2.3", false, false},
      {"forceUpdate left out", R"({"version":"1.2.4"})", "1.2.3", true, false},
      {"a letter in the version", R"({"version":"1.2.3b","forceUpdate":true})", "1.2.3", false, false},
      {"a sign in the version", R"({"version":"-1.2.4","forceUpdate":true})", "1.2.3", false, false},
      {"out of the 32-bit range", R"({"version":"99.99.99.99","forceUpdate":true})", "1.2.3", false, false},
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
    prompt->SetActive(false);
    close->SetActive(true);
    analytics->Clear();
    config->SetActiveValues(c.versionInfos ? services::RemoteConfigService::Defaults{{"version_infos", *c.versionInfos}}
                                           : services::RemoteConfigService::Defaults{});
    EXPECT_EQ(activator->CheckAgainst(c.appVersion), c.shown);
    EXPECT_EQ(prompt->activeSelf(), c.shown);
    EXPECT_EQ(close->activeSelf(), !c.closeHidden);
    EXPECT_EQ(analytics->EventNames(),
              c.shown ? std::vector<std::string>{"update_modal_displayed"} : std::vector<std::string>{});
  }
}

TEST_F(UpdateModalActivatorTest, TheReadyChannelWithFalseDoesNothingAndWithTrueComparesWithTheAppsOwnVersion) {
  Announce(R"({"version":"999.0.0","forceUpdate":true})");
  activator->OnRemoteConfigInitialised(false);
  EXPECT_FALSE(prompt->activeSelf());
  EXPECT_TRUE(analytics->EventNames().empty());

  activator->OnRemoteConfigInitialised(true);
  EXPECT_TRUE(prompt->activeSelf());
  EXPECT_FALSE(close->activeSelf());

  prompt->SetActive(false);
  Announce(ToJsonText(VersionJson{engine::Application::version(), true}));
  activator->OnRemoteConfigInitialised(true);
  EXPECT_FALSE(prompt->activeSelf()) << "the app's own version announced";
}

TEST(VersionJson, ItsJsonFormHasExactlyTheTwoKeys) {
  const VersionJson v{"1.2.3", true};
  EXPECT_EQ(ToJsonText(v), R"({"version":"1.2.3","forceUpdate":true})");
  EXPECT_EQ(kelvash::update::ReadVersionJson(ToJsonText(v)), v);
}

TEST(VersionJson, VersionNumbersJoinTheDigitsWithZeros) {
  const std::vector<std::pair<const char*, std::optional<int>>> cases = {
      {"1.2.3", 10203}, {"1.10", 1010}, {"2.0", 200}, {"0.1.0", 100}, {"12", 12},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"1.2.3b", std::nullopt},
      {"1 .2", std::nullopt}, {"", std::nullopt}, {"+1", std::nullopt},
  };
  for (const auto& [text, number] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kelvash::update::VersionNumber(text), number);
  }
}

TEST(UpdateModalActivator, TheUpdateButtonOpensTheStoreAddress) {
  test::TempDir dir;
  const auto record = dir / "args";
  const auto script = dir / "opener.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".tmp' && mv '" << record.string()
        << ".tmp' '" << record.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  engine::World world;
  world.application().SetUrlOpener(script.string());
  auto settings = std::make_shared<kelvash::setting::GameSettings>();
  settings->playstoreUrl = "https://play.example/store/apps/details?id=com.example.game";
  auto* activator = world.CreateObject("UpdateModalActivator")->AddComponent<UpdateModalActivator>(
      [&](UpdateModalActivator& a) { a.settings = settings; });
  activator->GoToStore();
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadBytes(record), settings->playstoreUrl + "\n");
}

}  // namespace
