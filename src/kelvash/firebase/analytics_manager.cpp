/*
 * Passes events straight to the analytics service, with the optional parameter as a one-entry
 * list, and keeps no state of its own.
 */
#include "kelvash/firebase/analytics_manager.h"

#include "services/analytics.h"

namespace kelvash::firebase {

void AnalyticsManager::Awake() { world().DontDestroyOnLoad(gameObject()); }

void AnalyticsManager::LogEvent(const std::string& name) { services::Analytics().LogEvent(name, {}); }

void AnalyticsManager::LogEvent(const std::string& name, const std::string& paramName, int paramValue) {
  // Braces allow only a lossless conversion, so the int arrives unchanged.
  services::Analytics().LogEvent(name, {{paramName, std::int64_t{paramValue}}});
}

void AnalyticsManager::LogEvent(const std::string& name, const std::string& paramName, const std::string& paramValue) {
  services::Analytics().LogEvent(name, {{paramName, paramValue}});
}

}  // namespace kelvash::firebase
