/*
 * Turns system time into zone-less local time, either as it is or moved onto a fixed date, and
 * parses such dates strictly. The calendar in use comes from a locator slot that falls back to the
 * device clock.
 */
#include "services/calendar.h"

#include <ctime>

#include "engine/services.h"

namespace services::calendar {

LocalTime ToLocal(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the milliseconds between 0 and 999 before 1970 too:
  // -0.25 s gives second -1 and 750 ms.
  const auto secs = floor<seconds>(instant);
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024.
  const auto day = local_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                              static_cast<unsigned>(tm.tm_mday)};
  const auto ms = duration_cast<milliseconds>(instant - secs);
  return LocalTime{day.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} + ms};
}

LocalTime FixedDateCalendar::Now() const {
  using namespace std::chrono;
  const auto now = ToLocal(system_clock::now());
  // Subtracting the start of today leaves the time of day, so 15:30 today becomes 15:30 on the
  // fixed date, and midnight wraps back to its start.
  return LocalTime{day_.time_since_epoch()} + (now - floor<days>(now));
}

std::optional<std::chrono::local_days> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8}, counts[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (size_t i = starts[f]; i < starts[f] + counts[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  const std::chrono::year_month_day ymd{std::chrono::year{fields[0]},
                                        std::chrono::month{static_cast<unsigned>(fields[1])},
                                        std::chrono::day{static_cast<unsigned>(fields[2])}};
  // Digits alone admit 2023-02-29, which ok() refuses; chrono accepts year 0, hence the separate
  // test.
  if (!ymd.ok() || fields[0] == 0) return std::nullopt;
  return std::chrono::local_days{ymd};
}

std::shared_ptr<Calendar> Current() {
  return engine::Locator<Calendar>::ValueOr([] { return std::make_shared<DeviceCalendar>(); });
}

void SetCalendar(std::shared_ptr<Calendar> calendar) { engine::Locator<Calendar>::Reset(std::move(calendar)); }

}  // namespace services::calendar
