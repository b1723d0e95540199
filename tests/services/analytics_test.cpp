/*
 * Checks the process-wide event service and the recorder that stands in for it. Analytics() gives
 * a reference to log through, SetAnalytics() swaps what receives the events, and with null set
 * they are dropped. The global tests install recorders, log through the global and read the
 * recorders back. The last test drives a recorder directly and touches no shared state.
 */
#include "services/analytics.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "services/testing/recording_analytics.h"

namespace services {
namespace {

// Puts the process-wide service back to dropping events, whatever a test did.
class AnalyticsGlobalTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAnalytics(nullptr); }
};

TEST_F(AnalyticsGlobalTest, EventsBeforeAnyServiceIsSetAreDropped) {
  EXPECT_NO_THROW(Analytics().LogEvent("level_start", {{"level", std::int64_t{1}}}));
  auto recording = std::make_shared<RecordingAnalytics>();
  SetAnalytics(recording);
  EXPECT_TRUE(recording->Events().empty());  // nothing was held back and replayed
}

TEST_F(AnalyticsGlobalTest, ForwardsToTheServiceSetLastEvenThroughAKeptReference) {
  // Taken before any service is set, so the swaps below show up here only if the reference
  // outlives them and looks up the current service on each call.
  AnalyticsService& kept = Analytics();
  auto first = std::make_shared<RecordingAnalytics>();
  auto second = std::make_shared<RecordingAnalytics>();

  SetAnalytics(first);
  kept.LogEvent("a", {{"level", std::int64_t{2}}});
  SetAnalytics(second);
  kept.LogEvent("b", {{"message", std::string("x")}});
  SetAnalytics(nullptr);
  // With null set, "c" goes nowhere: the whole-list comparisons leave "a" alone in first and "b"
  // alone in second.
  kept.LogEvent("c", {});

  EXPECT_EQ(first->Events(),
            (std::vector<RecordedEvent>{{"a", {{"level", std::int64_t{2}}}}}));
  EXPECT_EQ(second->Events(),
            (std::vector<RecordedEvent>{{"b", {{"message", std::string("x")}}}}));
}

TEST_F(AnalyticsGlobalTest, ReplacingTheServiceWhileOthersLogIsSafe) {
  // Run under ThreadSanitizer too: a service must not be destroyed mid-call.
  auto keeper = std::make_shared<RecordingAnalytics>();
  SetAnalytics(keeper);
  std::thread logger([] {
    for (int i = 0; i < 2000; ++i) Analytics().LogEvent("tick", {{"seq", std::int64_t{i}}});
  });
  // The test keeps no pointer to these recorders, so a swap can release the previous one while the
  // logger is inside LogEvent.
  for (int i = 0; i < 200; ++i) SetAnalytics(std::make_shared<RecordingAnalytics>());
  logger.join();
  // Joining first means no "tick" can arrive after "last". How many ticks keeper got before the
  // first swap varies, so just the final name is compared.
  SetAnalytics(keeper);
  Analytics().LogEvent("last", {});
  EXPECT_EQ(keeper->EventNames().back(), "last");
}

TEST(RecordingAnalyticsTest, KeepsEventsInArrivalOrderUntilCleared) {
  RecordingAnalytics recording;
  recording.LogEvent("level_cleared", {{"level", std::int64_t{5}}});
  recording.LogEvent("level_cleared_5", {});
  recording.LogEvent(analytics_names::kEventEarnVirtualCurrency,
                     {{std::string(analytics_names::kParameterValue), std::int64_t{5}},
                      {std::string(analytics_names::kParameterVirtualCurrencyName),
                       std::string("coins")}});
  EXPECT_EQ(recording.EventNames(),
            (std::vector<std::string>{"level_cleared", "level_cleared_5", "earn_virtual_currency"}));
  const auto events = recording.Events();
  ASSERT_EQ(events[2].parameters.size(), 2u);
  EXPECT_EQ(events[2].parameters[0].value, (std::variant<std::int64_t, std::string>(std::int64_t{5})));
  EXPECT_EQ(events[2].parameters[1].name, "virtual_currency_name");
  recording.Clear();
  EXPECT_TRUE(recording.Events().empty());
}

}  // namespace
}  // namespace services
