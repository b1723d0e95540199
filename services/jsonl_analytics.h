#pragma once
// The embedded analytics sink: each event becomes one JSON line appended to
// "analytics.jsonl" in the data folder. Writing happens on a worker thread so
// a slow or failing disk never holds up a frame.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/analytics.h"

namespace services {

// How much the sink may keep. Both bounds exist so a long session, or a disk
// that stops answering, cannot fill the disk or the memory.
struct JsonlAnalyticsLimits {
  // "analytics.jsonl" is rolled over to "analytics.jsonl.1" (replacing the
  // older one) before a line would take it past this size.
  std::uint64_t maxFileBytes = 10 * 1024 * 1024;
  // Events waiting for the disk; later ones are dropped and counted, and the
  // count is reported in one error line once the worker has caught up.
  std::size_t maxQueued = 1 << 16;
};

class JsonlAnalytics final : public AnalyticsService {
 public:
  explicit JsonlAnalytics(std::filesystem::path dataFolder, JsonlAnalyticsLimits limits = {});
  // Writes out everything still queued, then stops the worker.
  ~JsonlAnalytics() override;
  JsonlAnalytics(const JsonlAnalytics&) = delete;
  JsonlAnalytics& operator=(const JsonlAnalytics&) = delete;

  // Queues the event with the current time and returns at once; with the
  // queue full the event is dropped.
  void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) override;

  // Waits until every event queued before the call has been written (or
  // dropped because the file could not be written).
  void Flush();

  const std::filesystem::path& FilePath() const { return file_; }

  // One event as the line written for it, without the line break.
  static std::string FormatLine(std::chrono::system_clock::time_point time, std::string_view name,
                                const std::vector<AnalyticsParameter>& parameters);
  // "2024-03-05T07:08:09.012Z"
  static std::string FormatTime(std::chrono::system_clock::time_point time);

 private:
  struct Pending {
    std::chrono::system_clock::time_point time;
    std::string name;
    std::vector<AnalyticsParameter> parameters;
  };

  void Run();
  void WriteBatch(const std::vector<Pending>& batch);
  // Appends text to the file; false with `reason` set when it cannot.
  bool Append(const std::string& text, std::string& reason);

  const std::filesystem::path folder_;
  const std::filesystem::path file_;
  const std::filesystem::path older_;  // the one rolled-over file kept
  const JsonlAnalyticsLimits limits_;

  std::mutex mutex_;
  std::condition_variable wake_;     // the worker waits here for events
  std::condition_variable written_;  // Flush waits here for the worker
  std::vector<Pending> queue_;
  std::uint64_t queuedCount_ = 0;
  std::uint64_t writtenCount_ = 0;
  std::uint64_t droppedCount_ = 0;  // dropped and not reported yet
  bool stopping_ = false;

  bool failing_ = false;  // worker thread only: the last write failed

  std::thread worker_;  // last, so it starts after everything above exists
};

}  // namespace services
