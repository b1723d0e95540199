#pragma once
// Test double of the calendar: an instant set by the test, seen in the
// process's time zone.
#include <chrono>

#include "services/calendar.h"

namespace services::calendar {

class ScriptedCalendar final : public Calendar {
 public:
  std::chrono::system_clock::time_point instant{};
  LocalTime Now() const override { return ToLocal(instant); }
};

}  // namespace services::calendar
