/*
 * Tests an analytics log that takes events from the game and has a worker append them to a file,
 * one JSON object per line. LogEvent only queues; Flush or the destructor makes sure the queue has
 * been dealt with, so tests read the file after one of them. The cases cover the line format,
 * order and completeness, files left by earlier runs, folders that cannot be written, rolling over
 * by size, and a full queue. Named pipes without a reader stand in for a stuck disk.
 */
#include "services/jsonl_analytics.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "support/temp_dir.h"

namespace services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class JsonlAnalyticsTest : public ::testing::Test {
 protected:
  // The folder name holds the test name and process id, so tests running side by side do not share
  // files. It is cleared but not created: the service has to cope with a missing folder, and tests
  // that need one make it themselves.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("kelvash_analytics_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    engine::Log::SetConsoleEnabled(false);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    // The console switch is global, so it must be turned back on for the tests that follow.
    engine::Log::SetConsoleEnabled(true);
  }

  std::vector<std::string> Lines() const { return Lines(folder_); }
  // A missing file gives an empty list, not an error. A last line without a line break is returned
  // as well, so torn lines are visible here.
  static std::vector<std::string> Lines(const fs::path& folder) {
    std::ifstream in(folder / "analytics.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<json> Events() const { return Events(folder_); }
  // Parsing throws on a broken line, so a test that uses this also proves that each line is valid
  // JSON.
  static std::vector<json> Events(const fs::path& folder) {
    std::vector<json> events;
    for (const auto& line : Lines(folder)) events.push_back(json::parse(line));
    return events;
  }

  fs::path folder_;
};

TEST_F(JsonlAnalyticsTest, WritesEventsInOrderWithTypedParameters) {
  {
    const fs::path data = folder_ / "nested" / "data";  // the service creates missing folders
    JsonlAnalytics analytics(data);
    analytics.LogEvent("level_start", {{"level", std::int64_t{3}}});
    analytics.LogEvent("rate_error_1", {{"message", std::string("NetworkError")}});
    analytics.LogEvent("update_modal_displayed", {});
    // The value -9000000000 does not fit in 32 bits, so it would come back changed if it were
    // narrowed anywhere on the way.
    analytics.LogEvent(analytics_names::kEventSpendVirtualCurrency,
                       {{"item_name", std::string("unlock_hint")},
                        {"value", std::int64_t{-9000000000}},
                        {"virtual_currency_name", std::string("coins")},
                        {"level", std::int64_t{12}}});
    analytics.Flush();
    // Flush must leave everything on disk while the service is still alive.
    const auto events = Events(data);
    // An assertion, because the checks below index into the list.
    ASSERT_EQ(events.size(), 4u);

    EXPECT_EQ(events[0]["name"], "level_start");
    EXPECT_EQ(events[0]["parameters"], json::parse(R"([{"name":"level","int":3}])"));
    EXPECT_EQ(events[1]["parameters"],
              json::parse(R"([{"name":"message","text":"NetworkError"}])"));
    EXPECT_EQ(events[2]["name"], "update_modal_displayed");
    // No parameters means an empty array, not null or a missing key.
    EXPECT_EQ(events[2]["parameters"], json::array());
    EXPECT_EQ(events[3]["name"], "spend_virtual_currency");
    EXPECT_EQ(events[3]["parameters"], json::parse(R"([
      {"name":"item_name","text":"unlock_hint"},
      {"name":"value","int":-9000000000},
      {"name":"virtual_currency_name","text":"coins"},
      {"name":"level","int":12}])"));
    // A text that looks like a number stays a text, an int stays an int.
    EXPECT_TRUE(events[0]["parameters"][0]["int"].is_number_integer());
    EXPECT_TRUE(events[1]["parameters"][0]["text"].is_string());
  }
}

TEST_F(JsonlAnalyticsTest, EachLineStartsWithTimeThenNameThenParameters) {
  const auto before = std::chrono::system_clock::now();
  {
    // The inner scope ends the service, and its destructor writes the event before the file is
    // read.
    JsonlAnalytics analytics(folder_);
    analytics.LogEvent("enjoyed_yes", {});
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Matches the raw text, because parsing would hide the order of the keys and any spaces between
  // them.
  const std::regex shape(
      R"(^\{"time":"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})Z","name":"enjoyed_yes","parameters":\[\]\}$)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
  // The stamp is today's date in UTC (give or take a midnight between the two reads).
  const std::string today = JsonlAnalytics::FormatTime(before).substr(0, 10);
  const std::string later = JsonlAnalytics::FormatTime(std::chrono::system_clock::now()).substr(0, 10);
  // The opening {"time":" is 9 characters long, so the 10 characters of the date start at index 9.
  const std::string stamped = lines[0].substr(9, 10);
  EXPECT_TRUE(stamped == today || stamped == later) << stamped;
}

TEST(JsonlAnalyticsFormatTest, TimeIsUtcWithMilliseconds) {
  using namespace std::chrono;
  struct Case {
    sys_time<milliseconds> time;
    const char* expected;
  };
  // The rows check the epoch, the last millisecond of a leap day, and the padding of small values,
  // such as 12 ms written as 012.
  const Case cases[] = {
      {sys_days{year{1970} / 1 / 1}, "1970-01-01T00:00:00.000Z"},
      {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} + milliseconds{999},
       "2024-02-29T23:59:59.999Z"},
      {sys_days{year{2031} / 12 / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{12},
       "2031-12-05T07:08:09.012Z"},
  };
  for (const Case& c : cases) {
    // The cast brings each value to the clock's own tick, which differs between platforms.
    EXPECT_EQ(JsonlAnalytics::FormatTime(time_point_cast<system_clock::duration>(c.time)),
              c.expected);
  }
  // Sub-millisecond parts are cut, never rounded up into the next second.
  const auto almost = sys_days{year{2024} / 1 / 1} + seconds{1} - microseconds{1};
  EXPECT_EQ(JsonlAnalytics::FormatTime(time_point_cast<system_clock::duration>(almost)),
            "2024-01-01T00:00:00.999Z");
}

TEST(JsonlAnalyticsFormatTest, AwkwardTextsStayOnOneValidLine) {
  // The last two texts are given with their lengths, 11 and 10 bytes. Without one, the text with a
  // zero byte would end after "nul".
  const std::string cases[] = {
      "say \"hi\"",       // quotes
      "two\nlines\r\n",    // line breaks would split the record
      "back\\slash\ttab",  // escapes
      "日本語 العربية",     // real UTF-8 passes through
      std::string("\xff\xfe broken \xc3", 11),  // invalid UTF-8 must not throw
      std::string("nul\0inside", 10),
  };
  for (const std::string& text : cases) {
    // The line comes back without its line break, so any break found here would come from the text
    // and split the record.
    const std::string line = JsonlAnalytics::FormatLine({}, "e", {{"message", text}});
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(line)) << line;
    const std::string back = parsed["parameters"][0]["text"];
    // The byte 0xff never occurs in valid UTF-8, so it singles out the broken text. That one
    // cannot come back unchanged, so only its readable middle is checked.
    if (text.find('\xff') == std::string::npos) {
      EXPECT_EQ(back, text);
    } else {
      EXPECT_NE(back.find(" broken "), std::string::npos) << back;
    }
  }
}

// There is no Flush here on purpose: the destructor alone has to write whatever is still queued.
// The sequence numbers then show both a lost event and a swapped one.
TEST_F(JsonlAnalyticsTest, NothingIsLostWhenDestroyedRightAfterABurst) {
  constexpr int kCount = 20000;
  {
    JsonlAnalytics analytics(folder_);
    for (int i = 0; i < kCount; ++i) {
      analytics.LogEvent("burst", {{"seq", std::int64_t{i}}, {"tag", std::string("x")}});
    }
  }
  const auto events = Events();
  ASSERT_EQ(events.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(events[i]["parameters"][0]["int"], i) << "event " << i << " out of order";
  }
}

// Two services use the same folder one after the other. The second must add to the file and not
// empty it.
TEST_F(JsonlAnalyticsTest, AppendsToTheFileOfAnEarlierRun) {
  {
    JsonlAnalytics first(folder_);
    first.LogEvent("first_a", {});
    first.LogEvent("first_b", {});
  }
  {
    JsonlAnalytics second(folder_);
    second.LogEvent("second_a", {{"level", std::int64_t{1}}});
  }
  std::vector<std::string> names;
  for (const auto& event : Events()) names.push_back(event["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"first_a", "first_b", "second_a"}));
}

// The service has to end the torn line before it writes. Otherwise the new event would be glued to
// the fragment and neither could be parsed.
TEST_F(JsonlAnalyticsTest, AnEventAfterATornLastLineStartsOnItsOwnLine) {
  fs::create_directories(folder_);
  {
    std::ofstream out(folder_ / "analytics.jsonl", std::ios::binary);
    out << R"({"time":"2024-01-01T00:00:00.000Z","name":"ok","parameters":[]})" << '\n'
        << R"({"time":"2024-01-01T00:00:01.000Z","na)";  // cut short by a crash
  }
  {
    JsonlAnalytics analytics(folder_);
    analytics.LogEvent("after_crash", {});
  }
  const auto lines = Lines();
  // The good line, the fragment and the new event. The fragment in the middle is not parsed, as it
  // stays broken.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(json::parse(lines[0])["name"], "ok");
  EXPECT_EQ(json::parse(lines[2])["name"], "after_crash");
}

TEST_F(JsonlAnalyticsTest, UnwritableFolderLogsOneErrorAndNeverThrows) {
  // A regular file where the data folder should be: fails even for root,
  // unlike permission bits.
  fs::create_directories(folder_);
  const fs::path blocker = folder_ / "not_a_folder";
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // service starts.
  std::ofstream(blocker) << "x";

  engine::LogCapture capture;
  {
    // This path runs through a regular file, so the folder can never be created.
    JsonlAnalytics analytics(blocker / "data");
    for (int i = 0; i < 50; ++i) {
      EXPECT_NO_THROW(analytics.LogEvent("lost", {{"seq", std::int64_t{i}}}));
      // Flushes after events 0, 10, 20, 30 and 40, with one more after the loop. All of these
      // failures together may log a single error.
      if (i % 10 == 0) analytics.Flush();  // several separate write attempts
    }
    analytics.Flush();  // must return even though nothing could be written
  }
  const auto errors = capture.Texts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("analytics.jsonl"), std::string::npos) << errors[0];
  EXPECT_FALSE(fs::exists(blocker / "data"));
}

// Follows one service from failure to recovery: the first event cannot be written, then the
// obstacle is removed and the next one can.
TEST_F(JsonlAnalyticsTest, RecoversAfterTheFolderBecomesWritable) {
  fs::create_directories(folder_);
  const fs::path data = folder_ / "data";
  std::ofstream(data) << "x";  // a file in the folder's place, for now

  engine::LogCapture capture;
  JsonlAnalytics analytics(data);
  analytics.LogEvent("dropped", {});
  analytics.Flush();
  ASSERT_EQ(capture.Texts(engine::LogLevel::Error).size(), 1u);

  // The service has to try to create the folder again at its next write, not only when it starts.
  fs::remove(data);
  analytics.LogEvent("kept", {});
  analytics.Flush();
  const auto events = Events(data);
  // Only the later event is there: one that failed to be written is given up, not kept for another
  // try.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["name"], "kept");
  // Still the one error from before. The recovery is reported as information.
  EXPECT_EQ(capture.Texts(engine::LogLevel::Error).size(), 1u);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Info, "Analytics: writing " +
                                                          (data / "analytics.jsonl").string() +
                                                          " again"));
}

TEST_F(JsonlAnalyticsTest, RollsOverAtTheSizeLimitKeepingOneOlderFile) {
  struct Case {
    const char* name;
    // The size in bytes that a file may not pass, unless it holds a single line that is longer by
    // itself.
    std::uint64_t limit;
    int events;
    // Flushes after this many events. In the last row, 50 events with a flush every 7 leave the
    // final one to the destructor.
    int flushEvery;
    std::string earlier;  // the file an earlier run left
    // Whether an older file is expected beside the current one at the end.
    bool rolls;
  };
  // Lines of events are about 85 bytes.
  std::string earlierRun;
  for (int i = 0; i < 20; ++i) earlierRun += std::string(21, 'x') + "\n";  // 440 bytes
  // With lines of about 85 bytes, a limit of 300 holds three, as a fourth would reach 340. In the
  // fourth row the earlier 440 bytes plus one line make about 525, which is over 500, so the roll
  // comes before the first new event.
  const std::vector<Case> cases = {
      {"one batch across several limits", 300, 40, 40, "", true},
      {"one event per batch", 300, 40, 1, "", true},
      {"a line longer than the limit gets a file of its own", 10, 5, 1, "", true},
      {"the file of an earlier run is rolled when the next line does not fit", 500, 3, 3, earlierRun, true},
      {"a torn line of an earlier run ends before the roll", 100, 1, 1,
       R"({"time":"2024-01-01T00:00:00.000Z","name":"old","parameters":[]})" "\n" R"({"time":)", true},
      {"everything fits", 1 << 20, 50, 7, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the fixture's folder, so each one starts by emptying it.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (!c.earlier.empty()) std::ofstream(folder_ / "analytics.jsonl", std::ios::binary) << c.earlier;
    {
      // The second limit bounds the queue. At 65536 it is far above the number of events in any
      // row, so nothing is dropped and a missing event can only come from a roll.
      JsonlAnalytics analytics(folder_, {c.limit, 1 << 16});
      for (int i = 0; i < c.events; ++i) {
        analytics.LogEvent("e", {{"seq", std::int64_t{i}}});
        if ((i + 1) % c.flushEvery == 0) analytics.Flush();
      }
    }
    std::vector<std::string> names;
    // Lists the whole folder and not just the two expected names, so a second older file would be
    // noticed.
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (c.rolls) {
      ASSERT_EQ(names, (std::vector<std::string>{"analytics.jsonl", "analytics.jsonl.1"})) << "one older file only";
    } else {
      ASSERT_EQ(names, std::vector<std::string>{"analytics.jsonl"});
    }

    const std::string current = test::ReadBytes(folder_ / "analytics.jsonl");
    const std::string older = names.size() == 2 ? test::ReadBytes(folder_ / "analytics.jsonl.1") : "";
    for (const std::string* file : {&older, &current}) {
      if (file->empty()) continue;
      EXPECT_EQ(file->back(), '\n');
      // True when the first line break is also the last byte, meaning the file holds one line.
      // Only such a file may be larger than the limit.
      const bool oneLine = file->find('\n') == file->size() - 1;
      EXPECT_TRUE(file->size() <= c.limit || oneLine) << file->size() << " bytes";
    }
    if (!c.earlier.empty()) {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // older file begins with the earlier text. It may be longer, as a torn line gets its line
      // break added.
      EXPECT_EQ(older.rfind(c.earlier, 0), 0u) << "the earlier run's lines are the older file";
    }
    if (!older.empty()) {
      // Rolled only when needed: the first line of the new file did not fit.
      const auto firstLine = current.substr(0, current.find('\n') + 1);
      EXPECT_GT(older.size() + firstLine.size(), c.limit);
    }
    // What is kept is the newest events, in order and without a gap.
    std::vector<std::int64_t> seqs;
    // The older file is put first, so the events read in the order they were logged.
    std::istringstream lines(older + current);
    for (std::string line; std::getline(lines, line);) {
      // With exceptions turned off, text that is not JSON gives a discarded value. This skips the
      // filler and torn lines of an earlier run, and the name check skips its whole events.
      const auto event = json::parse(line, nullptr, false);
      if (event.is_discarded() || !event.contains("name") || event["name"] != "e") continue;
      seqs.push_back(event["parameters"][0]["int"]);
    }
    ASSERT_FALSE(seqs.empty());
    // The newest event must survive every roll. The oldest may be gone, because each roll replaces
    // the previous older file.
    EXPECT_EQ(seqs.back(), c.events - 1);
    for (size_t i = 1; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], seqs[i - 1] + 1);
    if (!c.rolls) {
      // Without a roll nothing may be missing, so the count is checked as well.
      EXPECT_EQ(seqs.size(), static_cast<size_t>(c.events));
    }
  }
}

TEST_F(JsonlAnalyticsTest, AFullQueueDropsEventsAndCountsThemInOneErrorLine) {
  // A named pipe with no reader holds the worker on its first batch, so the
  // queue fills while the game keeps logging.
  for (const std::size_t bound : {std::size_t{1}, std::size_t{10}}) {
    SCOPED_TRACE(testing::Message() << "queue bound " << bound);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path pipe = folder_ / "analytics.jsonl";
    // The pipe has to carry the log's own name and exist before the service starts, so that the
    // worker opens it in place of a file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    constexpr int kCount = 200;
    engine::LogCapture capture;
    std::vector<std::int64_t> received;
    {
      // Takes the default file size limit and changes only the queue bound.
      JsonlAnalytics analytics(folder_, {JsonlAnalyticsLimits{}.maxFileBytes, bound});
      for (int i = 0; i < kCount; ++i) analytics.LogEvent("e", {{"seq", std::int64_t{i}}});
      // The worker holds at most one batch and the queue at most `bound`.
      // Read through one descriptor kept open until everything arrived, so
      // no batch meets a pipe whose reader just left.
      const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      // Keeps the bytes after the last line break, because a read can end in the middle of a line.
      std::string pending;
      std::uint64_t dropped = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a hang guard only
      // Needs both parts: the error line with the count has to be seen, and written plus dropped
      // events have to reach 200. Without the first part the loop could end before the overflow is
      // reported.
      while (dropped == 0 || received.size() + dropped < static_cast<size_t>(kCount)) {
        char buffer[4096];
        // The descriptor does not block, so this gives -1 when the pipe is empty and 0 when no
        // writer has it open. Both just mean nothing yet, and the loop tries again.
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          pending.append(buffer, static_cast<size_t>(n));
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          received.push_back(json::parse(pending.substr(0, end))["parameters"][0]["int"]);
          pending.erase(0, end + 1);
        }
        for (const auto& error : capture.Texts(engine::LogLevel::Error)) {
          const std::regex count(R"(^Analytics: the queue was full; (\d+) events? w(as|ere) dropped$)");
          std::smatch match;
          // Every pass reads all captured errors again, so the count is assigned and not added.
          // Otherwise the same line would be counted many times.
          if (std::regex_match(error, match, count)) dropped = std::stoull(match[1]);
        }
        if (std::chrono::steady_clock::now() > deadline) break;
      }
      ::close(fd);
      EXPECT_GT(dropped, 0u);
      EXPECT_EQ(received.size() + dropped, static_cast<size_t>(kCount)) << "every event is written or counted";
    }
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error).size(), 1u) << "one line for the whole overflow";
    // One batch in the worker's hands and one full queue, each of at most the bound. With a bound
    // of 10, no more than 20 events arrive and at least 180 are dropped.
    EXPECT_LE(received.size(), 2 * bound);
    for (size_t i = 0; i < received.size(); ++i) EXPECT_LT(received[i], kCount);
    // Dropped events leave gaps, so the numbers need not follow one another, but they must rise:
    // nothing is repeated or overtaken.
    for (size_t i = 1; i < received.size(); ++i) EXPECT_GT(received[i], received[i - 1]);
  }
}

TEST_F(JsonlAnalyticsTest, CallerIsNotHeldUpWhileTheDiskIsStuck) {
  // A named pipe with no reader stands in for a disk that does not answer:
  // the worker blocks opening it, while the game keeps logging.
  fs::create_directories(folder_);
  const fs::path pipe = folder_ / "analytics.jsonl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  constexpr int kCount = 500;
  std::vector<std::string> received;
  {
    JsonlAnalytics analytics(folder_);
    // Logging runs on a second thread, so the test can notice with a timeout that a call is stuck.
    auto logging = std::async(std::launch::async, [&] {
      for (int i = 0; i < kCount; ++i) analytics.LogEvent("queued", {{"seq", std::int64_t{i}}});
    });
    // A hang guard, not a speed goal: a caller that waits for the disk would
    // never get here, and reading the pipe below would then free it.
    EXPECT_EQ(logging.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "LogEvent waited for the disk";
    // Now read the pipe: each batch opens it once, so read until all arrived.
    while (received.size() < static_cast<size_t>(kCount)) {
      // Opening the pipe for reading frees the worker, and the inner loop ends when the writing
      // side is closed. The outer loop then opens it again for the next batch.
      std::ifstream in(pipe);
      for (std::string line; std::getline(in, line);) received.push_back(line);
    }
    // Passes on an exception thrown while logging, which would otherwise go unnoticed.
    logging.get();
  }
  // Unlike the overflow test, this one uses the default queue bound and expects all 500 events, in
  // order.
  ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(json::parse(received[i])["parameters"][0]["int"], i);
  }
}

}  // namespace
}  // namespace services
