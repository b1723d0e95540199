#pragma once
// Test double: keeps every event in the order it arrived.
#include <mutex>
#include <string>
#include <vector>

#include "services/analytics.h"

namespace services {

struct RecordedEvent {
  std::string name;
  std::vector<AnalyticsParameter> parameters;

  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class RecordingAnalytics final : public AnalyticsService {
 public:
  void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) override;

  std::vector<RecordedEvent> Events() const;
  // Just the names, in order: what most game tests compare.
  std::vector<std::string> EventNames() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace services
