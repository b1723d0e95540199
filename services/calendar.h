#pragma once
// The local date and time of the device. The daily rewards, the gift and the
// ads' allowance count days by it. The embedded default reads the system
// clock in the process's time zone; the program's --today fixes the date for
// a run; tests script the instant (services/testing/scripted_calendar.h).
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace services::calendar {

// Local wall-clock time, without a time zone.
using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

class Calendar {
 public:
  virtual ~Calendar() = default;
  virtual LocalTime Now() const = 0;
};

// The wall-clock time of `instant` in the process's time zone (TZ).
LocalTime ToLocal(std::chrono::system_clock::time_point instant);

// The system's clock.
class DeviceCalendar final : public Calendar {
 public:
  LocalTime Now() const override { return ToLocal(std::chrono::system_clock::now()); }
};

// A fixed date with the device's time of day, so the day never turns during
// the run.
class FixedDateCalendar final : public Calendar {
 public:
  explicit FixedDateCalendar(std::chrono::local_days day) : day_(day) {}
  LocalTime Now() const override;

 private:
  std::chrono::local_days day_;
};

// "YYYY-MM-DD" with ASCII digits and a real Gregorian date; none otherwise.
std::optional<std::chrono::local_days> ParseDate(std::string_view text);

std::shared_ptr<Calendar> Current();
// Installs `calendar`; empty goes back to the device's.
void SetCalendar(std::shared_ptr<Calendar> calendar);

}  // namespace services::calendar
