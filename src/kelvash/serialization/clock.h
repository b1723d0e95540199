#pragma once
// The local date and time the save records see. Tests set their own clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvash/serialization/text.h"

namespace kelvash::serialization {

class Clock {
 public:
  // Local wall-clock time, without a time zone: day arithmetic on it ignores
  // daylight-saving jumps, as the player's calendar does.
  using TimePoint = std::chrono::local_time<std::chrono::milliseconds>;

  static TimePoint Now();
  static std::chrono::local_days Today();

  // Replaces the device clock; an empty function restores it.
  static void SetNowFunction(std::function<TimePoint()> now);
};

// A day written "yyyy-MM-dd".
std::string FormatDay(std::chrono::local_days day);
// The day of a "yyyy-MM-dd" text; none for anything else (wrong shape, no
// such date), which callers treat as "no day recorded".
std::optional<std::chrono::local_days> ParseDay(std::string_view text);
std::optional<std::chrono::local_days> ParseDay(const Text& text);
inline std::optional<std::chrono::local_days> ParseDay(const char* text) { return ParseDay(std::string_view(text)); }

}  // namespace kelvash::serialization
