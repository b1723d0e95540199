/*
 * Drives the remote config manager through its start-up chain against scripted services:
 * dependency check, registering the defaults, fetch, activation, and the ready event on a bool
 * channel. The chain advances only as frames run, and the fixture can hold completions back to
 * look at the state between two stages. Raises of the channel are collected in a vector, so both
 * their number and their values can be compared. The remaining cases stop the chain early, through
 * a failed check, a duplicate key or a manager destroyed midway, and check how far it got.
 */
#include "kelvash/firebase/remote_config_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/channel.h"
#include "engine/log.h"
#include "engine/world.h"
#include "services/backend_dependencies.h"
#include "services/remote_config.h"
#include "services/testing/scripted_backend.h"

namespace {

using kelvash::firebase::ParseType;
using kelvash::firebase::RemoteConfigDefaultValues;
using kelvash::firebase::RemoteConfigManager;
using services::DependencyStatus;

constexpr char kReady[] = "RemoteConfig configured and ready!";

// The world is declared first and so destroyed last, after TearDown has already cleared both
// global services.
class RemoteConfigManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::SetBackendDependencies(dependencies);
    services::SetRemoteConfig(config);
    registration_ = channel->Register([this](bool value) { raises.push_back(value); });
  }
  void TearDown() override {
    services::SetBackendDependencies(nullptr);
    services::SetRemoteConfig(nullptr);
  }

  // The texts are kept as written: "True" with its capital and "20" as text would no longer match
  // if the manager converted them before registering.
  RemoteConfigManager* Create(std::vector<RemoteConfigDefaultValues> defaults = {
                                  {"rating_ratio", "20", ParseType::Int},
                                  {"show_fb_invite", "True", ParseType::Bool},
                                  {"image_api_folder", "https://pictures.example/levels", ParseType::String},
                              }) {
    // The channel and the defaults are set inside the AddComponent callback because the dependency
    // check has already begun by the time Create returns.
    return world.CreateObject("RemoteConfigManager")->AddComponent<RemoteConfigManager>([&](RemoteConfigManager& m) {
      m.firebaseInitialzed = channel;
      m.defaults = std::move(defaults);
    });
  }
  void Frames(int n) { world.RunFrames(n); }

  engine::World world;
  engine::LogCapture log;
  std::shared_ptr<services::ScriptedDependencyService> dependencies =
      std::make_shared<services::ScriptedDependencyService>();
  std::shared_ptr<services::ScriptedRemoteConfig> config = std::make_shared<services::ScriptedRemoteConfig>();
  std::shared_ptr<engine::BoolEventChannel> channel = std::make_shared<engine::BoolEventChannel>();
  std::vector<bool> raises;
  // Declared last and so destroyed first, while the channel and the vector its callback writes to
  // still exist.
  engine::ScopedConnection registration_;
};

TEST_F(RemoteConfigManagerTest, StartUpRegistersTheRawTextsFetchesAfreshActivatesAndRaisesReadyOnce) {
  config->remoteValues = {{"rating_ratio", "7"}};
  Create();
  EXPECT_EQ(dependencies->checks, 1) << "the check begins at creation";
  EXPECT_EQ(config->setDefaultsCalls, 0) << "nothing before the check completes";

  Frames(10);
  const services::RemoteConfigService::Defaults registered = {
      {"rating_ratio", "20"}, {"show_fb_invite", "True"}, {"image_api_folder", "https://pictures.example/levels"}};
  EXPECT_EQ(config->registeredDefaults, registered) << "texts registered unchanged, whatever their type";
  // One expiration of zero seconds means there was a single fetch and that it accepted no cached
  // values.
  EXPECT_EQ(config->cacheExpirations, (std::vector<std::chrono::seconds>{std::chrono::seconds(0)}));
  EXPECT_EQ(config->activateCalls, 1);
  EXPECT_EQ(raises, (std::vector<bool>{true}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, kReady));
  EXPECT_EQ(config->GetString("rating_ratio"), "7") << "the fetched value is in force";
  EXPECT_EQ(config->GetString("image_api_folder"), "https://pictures.example/levels");
}

TEST_F(RemoteConfigManagerTest, TheReadyLineComesWhenTheFetchStartsAndAFailedFetchStillEndsInTheReadyEvent) {
  config->fetchStatus = services::FetchStatus::Failure;
  config->remoteValues = {{"rating_ratio", "7"}};
  config->completions.holding = true;
  Create();
  Frames(3);
  EXPECT_EQ(config->fetchCalls, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, kReady)) << "logged while the fetch is under way";
  EXPECT_EQ(config->activateCalls, 0);
  EXPECT_TRUE(raises.empty());

  // Two releases are needed because activation starts only after the fetch has completed. At the
  // first release there is no activation to complete yet, which is why the channel is still silent
  // after the next frame.
  config->completions.Release();  // the defaults' completion and the failed fetch
  Frames(1);
  // A failed fetch does not end the chain; activation is still requested.
  EXPECT_EQ(config->activateCalls, 1);
  EXPECT_TRUE(raises.empty());
  config->completions.Release();  // the activation
  Frames(5);
  EXPECT_EQ(raises, (std::vector<bool>{true}));
  EXPECT_EQ(config->GetString("rating_ratio"), "20") << "the defaults stay in force";
}

TEST_F(RemoteConfigManagerTest, TheChannelIsRaisedFromTheUpdateOnlyOnce) {
  auto* manager = Create();
  // Disabling stops the update but not the completions, so the chain runs to its end and leaves
  // raiseInit set with nobody to consume it.
  manager->SetEnabled(false);
  Frames(10);
  EXPECT_TRUE(manager->raiseInit) << "activation done, the flag waits for an update";
  EXPECT_TRUE(raises.empty()) << "a disabled manager has no update";
  manager->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(raises, (std::vector<bool>{true}));
  EXPECT_FALSE(manager->raiseInit);
  Frames(20);
  EXPECT_EQ(raises.size(), 1u);
}

TEST_F(RemoteConfigManagerTest, WithoutAChannelTheFlagIsStillConsumed) {
  auto* manager = world.CreateObject("RemoteConfigManager")->AddComponent<RemoteConfigManager>();
  Frames(10);
  // The activation count shows the chain got that far, so a false flag below means it was consumed
  // and not that the chain stalled early.
  EXPECT_EQ(config->activateCalls, 1);
  EXPECT_FALSE(manager->raiseInit);
}

TEST_F(RemoteConfigManagerTest, AFailedDependencyCheckLogsItsStatusAndStopsThere) {
  const std::vector<std::pair<DependencyStatus, std::string>> cases = {
      {DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
      {DependencyStatus::UnavailableInvalid, "UnavailableInvalid"},
      {DependencyStatus::UnavailableMissing, "UnavailableMissing"},
      {DependencyStatus::UnavailablePermission, "UnavailablePermission"},
      {DependencyStatus::UnavailableUpdateRequired, "UnavailableUpdateRequired"},
      {DependencyStatus::UnavailableUpdating, "UnavailableUpdating"},
      {DependencyStatus::UnavailableOther, "UnavailableOther"},
  };
  // The rounds share one fixture. The log is cleared for each status, while the config counters
  // run on, so their zeros hold for the statuses tried so far.
  for (const auto& [status, name] : cases) {
    SCOPED_TRACE(name);
    log.Clear();
    dependencies->status = status;
    auto* manager = Create();
    Frames(10);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"Could not resolve all Firebase dependencies: " + name}));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, kReady));
    EXPECT_EQ(config->setDefaultsCalls, 0);
    EXPECT_EQ(config->fetchCalls, 0);
    EXPECT_TRUE(raises.empty());
    EXPECT_EQ(config->GetString("rating_ratio"), "") << "no defaults registered";
    // The manager goes before the next round creates its own, so one status cannot log through two
    // managers.
    world.Destroy(manager->gameObject());
    Frames(1);
  }
}

TEST_F(RemoteConfigManagerTest, ADuplicateKeyStopsConfigurationBeforeAnythingIsRegistered) {
  // The two entries share a key but differ in value, "20" and "5". The manager picks neither: it
  // logs one error and starts no fetch.
  Create({{"rating_ratio", "20", ParseType::Int}, {"rating_ratio", "5", ParseType::Int}});
  Frames(10);
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  EXPECT_EQ(config->setDefaultsCalls, 0);
  EXPECT_EQ(config->fetchCalls, 0);
  EXPECT_TRUE(raises.empty());
}

TEST_F(RemoteConfigManagerTest, AManagerGoneBeforeItsCompletionsIsLeftAlone) {
  config->completions.holding = true;
  auto* manager = Create();
  Frames(2);  // the check completes, the fetch is held
  // The manager is destroyed while its fetch is still held, so the completions released below
  // arrive for an object that is gone and must not reach the channel.
  world.Destroy(manager->gameObject());
  Frames(1);
  config->completions.Release();  // defaults and fetch
  Frames(1);
  config->completions.Release();  // activation
  Frames(5);
  EXPECT_TRUE(raises.empty());
}

TEST_F(RemoteConfigManagerTest, EachNewInstanceStartsOverWithAFreshFetch) {
  auto* first = Create();
  Frames(10);
  world.Destroy(first->gameObject());
  Frames(1);
  // The channel belongs to the fixture and outlives the first manager, so the second one's raise
  // is added to the same vector and makes two.
  Create();
  Frames(10);
  EXPECT_EQ(config->fetchCalls, 2);
  EXPECT_EQ(raises, (std::vector<bool>{true, true}));
}

}  // namespace
