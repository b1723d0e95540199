#include "services/jsonl_analytics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace services {
namespace {

constexpr const char* kFileName = "analytics.jsonl";

// True when the file exists, is not empty and does not end with a line break:
// an earlier write was cut short (full disk, killed process). The next event
// must then start on a fresh line or a reader would lose it along with the
// torn one.
bool EndsWithTornLine(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size == 0) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in.seekg(-1, std::ios::end)) return false;
  char last = '\n';
  in.get(last);
  return in && last != '\n';
}

}  // namespace

JsonlAnalytics::JsonlAnalytics(std::filesystem::path dataFolder, JsonlAnalyticsLimits limits)
    : folder_(std::move(dataFolder)),
      file_(folder_ / kFileName),
      older_(folder_ / (std::string(kFileName) + ".1")),
      limits_(limits),
      worker_([this] { Run(); }) {}

JsonlAnalytics::~JsonlAnalytics() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void JsonlAnalytics::LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) {
  Pending event{std::chrono::system_clock::now(), std::string(name), std::move(parameters)};
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= limits_.maxQueued) {
      // The worker is behind (a stuck disk): it is awake already.
      ++droppedCount_;
      return;
    }
    queue_.push_back(std::move(event));
    ++queuedCount_;
  }
  wake_.notify_one();
}

void JsonlAnalytics::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = queuedCount_;
  written_.wait(lock, [&] { return writtenCount_ >= target; });
}

void JsonlAnalytics::Run() {
  std::vector<Pending> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping and drained; events are only dropped while the queue is
      // full, so no count is left unreported here.
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    WriteBatch(batch);
    // One line for a whole spell of falling behind, once the worker has
    // caught up, rather than one per batch or per event.
    std::uint64_t dropped = 0;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) dropped = std::exchange(droppedCount_, 0);
    }
    if (dropped > 0) {
      engine::Log::Error("Analytics: the queue was full; " + std::to_string(dropped) + " event" +
                         (dropped == 1 ? " was" : "s were") + " dropped");
    }
    {
      std::lock_guard lock(mutex_);
      writtenCount_ += batch.size();
    }
    written_.notify_all();
    batch.clear();
  }
}

bool JsonlAnalytics::Append(const std::string& text, std::string& reason) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  std::FILE* file = std::fopen(file_.c_str(), "ab");
  if (!file) {
    reason = std::strerror(errno);
    return false;
  }
  const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!wrote || !closed) {
    reason = std::strerror(wrote ? errno : writeErrno);
    return false;
  }
  return true;
}

void JsonlAnalytics::WriteBatch(const std::vector<Pending>& batch) {
  std::string reason;
  try {
    // Only a regular file (or none yet) is rolled over; a pipe or a device
    // in its place has no size to speak of.
    std::error_code ec;
    const auto status = std::filesystem::status(file_, ec);
    const bool rolls = !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
    std::uint64_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
      size = std::filesystem::file_size(file_, ec);
      if (ec) size = 0;
    }
    std::string text;
    if (EndsWithTornLine(file_)) text = "\n";
    bool ok = true;
    for (const Pending& event : batch) {
      std::string line = FormatLine(event.time, event.name, event.parameters);
      line += '\n';
      // Roll over before the line that would pass the limit; a single line
      // longer than the limit still gets a file of its own.
      if (rolls && size + text.size() > 0 && size + text.size() + line.size() > limits_.maxFileBytes) {
        if (!text.empty() && !(ok = Append(text, reason))) break;
        text.clear();
        std::filesystem::rename(file_, older_, ec);
        if (ec) {
          reason = "cannot roll over to " + older_.string() + ": " + ec.message();
          ok = false;
          break;
        }
        size = 0;
      }
      text += line;
    }
    if (ok && !text.empty()) Append(text, reason);
  } catch (const std::exception& e) {
    // Never let the worker die: an exception here would end the program.
    reason = e.what();
  }

  if (!reason.empty()) {
    // Once per outage, not once per event: the disk stays full for a while.
    if (!failing_) {
      engine::Log::Error("Analytics: cannot write " + file_.string() + ": " + reason +
                         "; events are dropped until it works again");
    }
    failing_ = true;
  } else if (failing_) {
    failing_ = false;
    engine::Log::Info("Analytics: writing " + file_.string() + " again");
  }
}

std::string JsonlAnalytics::FormatTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  auto secs = floor<seconds>(sinceEpoch);
  const auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
  const std::time_t whole = static_cast<std::time_t>(secs.count());
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char buffer[64];  // roomy enough for any int the compiler imagines
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return buffer;
}

std::string JsonlAnalytics::FormatLine(std::chrono::system_clock::time_point time,
                                       std::string_view name,
                                       const std::vector<AnalyticsParameter>& parameters) {
  nlohmann::ordered_json line;
  line["time"] = FormatTime(time);
  line["name"] = name;
  auto list = nlohmann::ordered_json::array();
  for (const AnalyticsParameter& parameter : parameters) {
    nlohmann::ordered_json entry;
    entry["name"] = parameter.name;
    if (const auto* number = std::get_if<std::int64_t>(&parameter.value)) {
      entry["int"] = *number;
    } else {
      entry["text"] = std::get<std::string>(parameter.value);
    }
    list.push_back(std::move(entry));
  }
  line["parameters"] = std::move(list);
  // Texts come from outside (store error names, dialog results) and may not
  // be valid UTF-8; replace bad bytes instead of throwing.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace services
