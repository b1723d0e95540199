#include "services/analytics.h"

#include <utility>

#include "engine/services.h"

namespace services {
namespace {

// Each event goes to the service in the slot at that moment, held for the
// call, so replacing it from elsewhere never destroys it mid-call; with none
// set the event is dropped.
class SlotAnalytics final : public AnalyticsService {
 public:
  void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) override {
    if (auto target = engine::Locator<AnalyticsService>::Value()) target->LogEvent(name, std::move(parameters));
  }
};

}  // namespace

AnalyticsService& Analytics() {
  static auto* slot = new SlotAnalytics;  // stateless, never destroyed
  return *slot;
}

void SetAnalytics(std::shared_ptr<AnalyticsService> service) {
  engine::Locator<AnalyticsService>::Reset(std::move(service));
}

}  // namespace services
