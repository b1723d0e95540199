/*
 * Appends events under a mutex and hands out copies, so a test can read the record while other
 * threads still log.
 */
#include "services/testing/recording_analytics.h"

#include <utility>

namespace services {

void RecordingAnalytics::LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{std::string(name), std::move(parameters)});
}

std::vector<RecordedEvent> RecordingAnalytics::Events() const {
  std::lock_guard lock(mutex_);
  // Copied while the lock is held; a later LogEvent or Clear does not touch what the caller got.
  return events_;
}

std::vector<std::string> RecordingAnalytics::EventNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(events_.size());
  for (const auto& event : events_) names.push_back(event.name);
  return names;
}

void RecordingAnalytics::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace services
