#pragma once
// The analytics service: named events with an ordered list of typed
// parameters. The game reaches it through Analytics(); the program installs
// the real sink with SetAnalytics at start-up.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services {

struct AnalyticsParameter {
  std::string name;
  std::variant<std::int64_t, std::string> value;

  friend bool operator==(const AnalyticsParameter&, const AnalyticsParameter&) = default;
};

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  virtual void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) = 0;
};

// The service's standard event and parameter names.
namespace analytics_names {
inline constexpr std::string_view kEventEarnVirtualCurrency = "earn_virtual_currency";
inline constexpr std::string_view kEventSpendVirtualCurrency = "spend_virtual_currency";
inline constexpr std::string_view kParameterValue = "value";
inline constexpr std::string_view kParameterVirtualCurrencyName = "virtual_currency_name";
inline constexpr std::string_view kParameterItemName = "item_name";
inline constexpr std::string_view kParameterLevel = "level";
}  // namespace analytics_names

// The process-wide service the game talks to (its slot is
// engine::Locator<AnalyticsService>). Until one is set, events are dropped.
// The returned reference stays valid for the whole process and always hands
// events to the service set last, so callers may keep it.
AnalyticsService& Analytics();
// Installs `service` (nullptr goes back to dropping events). The previous
// service is released once no event is being handed to it any more.
void SetAnalytics(std::shared_ptr<AnalyticsService> service);

}  // namespace services
