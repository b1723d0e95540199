/*
 * Supplies the current local time and converts days to and from text. Now asks the replacement
 * function when one is set, else the calendar service; Today is derived from Now, so replacing the
 * clock moves both.
 */
#include "kelvash/serialization/clock.h"

#include <cstdio>
#include <mutex>

#include "services/calendar.h"

namespace kelvash::serialization {
namespace {

std::mutex g_mutex;
std::function<Clock::TimePoint()> g_now;

}  // namespace

Clock::TimePoint Clock::Now() {
  std::function<TimePoint()> now;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied under the lock but called after its release, so a clock function may itself call
    // SetNowFunction without deadlock.
    now = g_now;
  }
  return now ? now() : services::calendar::Current()->Now();
}

// floor goes to the earlier day even for times before the epoch, where a cast would round up.
std::chrono::local_days Clock::Today() { return std::chrono::floor<std::chrono::days>(Now()); }

void Clock::SetNowFunction(std::function<TimePoint()> now) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_now = std::move(now);
}

std::string FormatDay(std::chrono::local_days day) {
  const std::chrono::year_month_day ymd{day};
  const int y = static_cast<int>(ymd.year());
  const unsigned m = static_cast<unsigned>(ymd.month());
  const unsigned d = static_cast<unsigned>(ymd.day());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  return buf;
}

std::optional<std::chrono::local_days> ParseDay(std::string_view text) { return services::calendar::ParseDate(text); }

std::optional<std::chrono::local_days> ParseDay(const Text& text) {
  if (!text) return std::nullopt;
  return ParseDay(std::string_view(*text));
}

}  // namespace kelvash::serialization
