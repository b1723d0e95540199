/*
 * Checks that the default analytics sink writes events to a file in the given folder, one JSON
 * object per line. The tests send events through the manager's instance, shut the services down
 * and only then read the files back.
 */
#include "app/analytics_setup.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "support/temp_dir.h"

namespace {

using kelvash::firebase::AnalyticsManager;

// Parsing throws on a malformed or blank line, so a damaged file fails the test rather than being
// skipped over.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream in(test::ReadBytes(file));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(AnalyticsSetup, EventsReachTheFileByShutdownAndStopAfterIt) {
  test::TempDir data;
  engine::World world;
  engine::Services installed;
  app::InstallDefaultAnalytics(installed, data.path());
  auto* analytics = AnalyticsManager::Instance();
  for (int level = 1; level <= 200; ++level) analytics->LogEvent("level_cleared", "level", level);
  analytics->LogEvent("rate_error_1", "message", "NetworkError");
  installed.Shutdown();

  auto lines = ReadLines(data / "analytics.jsonl");
  // 200 level events and one error event make 201. The assertion also guards the fixed index 199
  // below.
  ASSERT_EQ(lines.size(), 201u) << "shutdown waits for every event sent before it";
  EXPECT_EQ(lines.front()["name"], "level_cleared");
  EXPECT_EQ(lines.front()["parameters"][0]["int"], 1);
  // Index 199 is the 200th event sent, so it carries level 200.
  EXPECT_EQ(lines[199]["parameters"][0]["int"], 200) << "in the order sent";
  EXPECT_EQ(lines.back()["parameters"][0]["text"], "NetworkError");

  // The old manager pointer is used on purpose: sending after shutdown must leave the file at 201
  // lines.
  analytics->LogEvent("after_exit");
  installed.Shutdown();  // a second call is harmless
  EXPECT_EQ(ReadLines(data / "analytics.jsonl").size(), 201u) << "nothing is written after shutdown";
}

TEST(AnalyticsSetup, ReinstallingMovesEventsToTheNewFolder) {
  test::TempDir first, second;
  engine::World world;
  engine::Services installed;
  app::InstallDefaultAnalytics(installed, first.path());
  AnalyticsManager::Instance()->LogEvent("one");
  // There is no shutdown between the two installs, so the replacement itself has to finish the
  // first file.
  app::InstallDefaultAnalytics(installed, second.path());
  AnalyticsManager::Instance()->LogEvent("two");
  installed.Shutdown();
  // One line in each file shows that no event was lost, doubled or sent to both folders.
  ASSERT_EQ(ReadLines(first / "analytics.jsonl").size(), 1u) << "the replaced sink wrote out what it had";
  ASSERT_EQ(ReadLines(second / "analytics.jsonl").size(), 1u);
  EXPECT_EQ(ReadLines(first / "analytics.jsonl")[0]["name"], "one");
  EXPECT_EQ(ReadLines(second / "analytics.jsonl")[0]["name"], "two");
}

}  // namespace
