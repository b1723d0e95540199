#pragma once
// The game's one door to the analytics service. Events go out at once, with
// at most one parameter; callers needing more talk to the service directly.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvash/core/singleton.h"

namespace kelvash::firebase {

class AnalyticsManager : public core::Singleton<AnalyticsManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.firebase.AnalyticsManager";

  void Awake() override;

  void LogEvent(const std::string& name);
  void LogEvent(const std::string& name, const std::string& paramName, int paramValue);
  void LogEvent(const std::string& name, const std::string& paramName, const std::string& paramValue);
};

}  // namespace kelvash::firebase
