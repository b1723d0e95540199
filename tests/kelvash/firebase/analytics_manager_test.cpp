/*
 * Checks that the analytics wrapper passes events straight to the service, and that the analytics
 * and messaging singletons have different lifetimes. The fixture installs a recorder as the global
 * analytics service before a test and clears it afterwards, so whatever LogEvent sends can be read
 * back at once. The lifetime test loads two scenes in an engine world and compares what Instance
 * returns before and after the change.
 */
#include "kelvash/firebase/analytics_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/firebase/cloud_messaging_manager.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"

namespace {

using kelvash::firebase::AnalyticsManager;
using kelvash::firebase::CloudMessagingManager;
using services::AnalyticsParameter;
using services::RecordedEvent;

class AnalyticsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { services::SetAnalytics(recorder); }
  void TearDown() override { services::SetAnalytics(nullptr); }

  engine::World world;
  std::shared_ptr<services::RecordingAnalytics> recorder = std::make_shared<services::RecordingAnalytics>();
};

TEST_F(AnalyticsManagerTest, EachOverloadSendsItsEventAtOnceWithATypedParameter) {
  auto* analytics = AnalyticsManager::Instance();
  ASSERT_NE(analytics, nullptr);
  analytics->LogEvent("enjoyed_yes");
  analytics->LogEvent("level_cleared", "level", 12);
  analytics->LogEvent("rate_error_1", "message", "NetworkError");
  // The int travels as a 64-bit value and must keep its sign: INT_MIN has to arrive as
  // -2147483648.
  analytics->LogEvent("level_start", "level", INT_MIN);
  // Text that looks like a number stays text.
  analytics->LogEvent("facebook_friends_error", "exception", std::string("42"));

  const std::vector<RecordedEvent> expected{
      {"enjoyed_yes", {}},
      {"level_cleared", {AnalyticsParameter{"level", std::int64_t{12}}}},
      {"rate_error_1", {AnalyticsParameter{"message", std::string("NetworkError")}}},
      {"level_start", {AnalyticsParameter{"level", std::int64_t{INT_MIN}}}},
      {"facebook_friends_error", {AnalyticsParameter{"exception", std::string("42")}}},
  };
  EXPECT_EQ(recorder->Events(), expected);
}

TEST_F(AnalyticsManagerTest, NamesAreNotChecked) {
  // The wrapper leaves judging names to the service.
  AnalyticsManager::Instance()->LogEvent("");
  AnalyticsManager::Instance()->LogEvent("level_cleared_100");
  EXPECT_EQ(recorder->EventNames(), (std::vector<std::string>{"", "level_cleared_100"}));
}

TEST_F(AnalyticsManagerTest, AnalyticsSurvivesSceneChangesAndMessagingDoesNot) {
  world.RegisterScene("MainMenu", [](engine::World& w) {
    w.CreateObject("AnalyticsManager")->AddComponent<AnalyticsManager>();
    w.CreateObject("CloudMessagingManager")->AddComponent<CloudMessagingManager>();
  });
  world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("Board"); });
  world.LoadSceneNow("MainMenu");
  auto* analytics = AnalyticsManager::Instance();
  auto* messaging = CloudMessagingManager::Instance();
  ASSERT_NE(analytics, nullptr);
  ASSERT_NE(messaging, nullptr);
  EXPECT_EQ(messaging->gameObject()->name(), "CloudMessagingManager") << "the authored one is found";

  // Unlike LoadSceneNow, this load gets one step before the active scene is checked.
  world.LoadScene("Game");
  world.Step(1.0f / 60);
  ASSERT_EQ(world.activeScene()->name(), "Game");
  // The same pointer shows the object was kept rather than rebuilt, and the count of one below
  // rules out a second instance beside it.
  EXPECT_EQ(AnalyticsManager::Instance(), analytics);
  EXPECT_EQ(world.FindObjectsOfType<AnalyticsManager>().size(), 1u);
  // The search goes through the world because Instance would create a manager when it finds none,
  // as the "(singleton)" name below shows, and so hide the loss.
  EXPECT_EQ(world.FindObjectOfType<CloudMessagingManager>(true), nullptr) << "went with its scene";

  engine::LogCapture log;
  auto* fresh = CloudMessagingManager::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->gameObject()->name(), "(singleton) kelvash.firebase.CloudMessagingManager");
  fresh->Init();
  // Both handlers are given a null first argument and must still neither send an event nor log an
  // error.
  fresh->OnTokenReceived(nullptr, "token");
  fresh->OnMessageReceived(nullptr, "message");
  EXPECT_TRUE(recorder->Events().empty()) << "messaging sends nothing";
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 0u);
}

}  // namespace
