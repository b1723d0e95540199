#include "services/analytics.h"

#include <mutex>
#include <utility>

#include "engine/log.h"

namespace services {
namespace {

class DroppingAnalytics final : public AnalyticsService {
 public:
  void LogEvent(std::string_view, std::vector<AnalyticsParameter>) override {}
};

// Forwards to the current service. Each event takes its own reference to the
// service, so SetAnalytics from elsewhere never destroys a service mid-call.
class ForwardingAnalytics final : public AnalyticsService {
 public:
  void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) override {
    std::shared_ptr<AnalyticsService> target;
    {
      std::lock_guard lock(mutex_);
      target = current_;
    }
    if (target) target->LogEvent(name, std::move(parameters));
  }

  void Set(std::shared_ptr<AnalyticsService> service) {
    std::shared_ptr<AnalyticsService> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(current_, std::move(service));
    }
    // `previous` is released here, outside the lock: a file-backed service
    // drains its queue in its destructor and must not hold up other callers.
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<AnalyticsService> current_ = std::make_shared<DroppingAnalytics>();
};

ForwardingAnalytics& Forwarder() {
  // Touch the log first so that its tables are built before, and therefore
  // torn down after, this object: a service still set at exit may log an error
  // while it drains.
  static const bool logReady = (engine::Log::RemoveSink(0), true);
  (void)logReady;
  static ForwardingAnalytics forwarder;
  return forwarder;
}

}  // namespace

AnalyticsService& Analytics() { return Forwarder(); }

void SetAnalytics(std::shared_ptr<AnalyticsService> service) {
  if (!service) service = std::make_shared<DroppingAnalytics>();
  Forwarder().Set(std::move(service));
}

}  // namespace services
