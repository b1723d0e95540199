#include "kelvash/serialization/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace kelvash::serialization {
namespace {

std::mutex g_mutex;
std::function<Clock::TimePoint()> g_now;

Clock::TimePoint DeviceNow() {
  using namespace std::chrono;
  const auto sys = system_clock::now();
  const std::time_t t = system_clock::to_time_t(sys);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto day = local_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                              static_cast<unsigned>(tm.tm_mday)};
  const auto ms = duration_cast<milliseconds>(sys.time_since_epoch()) % 1000;
  return Clock::TimePoint{day.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} +
                   (ms < milliseconds{0} ? ms + milliseconds{1000} : ms)};
}

}  // namespace

Clock::TimePoint Clock::Now() {
  std::function<TimePoint()> now;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    now = g_now;
  }
  return now ? now() : DeviceNow();
}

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

std::optional<std::chrono::local_days> ParseDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || y == 0) return std::nullopt;
  return std::chrono::local_days{ymd};
}

std::optional<std::chrono::local_days> ParseDay(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return ParseDay(std::string_view(*text));
}

}  // namespace kelvash::serialization
