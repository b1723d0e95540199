/*
 * Sets the records' clock to return one chosen local time until the object dies, when the
 * destructor passes an empty function.
 */
#pragma once
// Fixes the records' clock for one test.
#include <chrono>

#include "kelvash/serialization/clock.h"

namespace test {

class FixedClock {
 public:
  using TimePoint = kelvash::serialization::Clock::TimePoint;

  // y-m-d h:min local time.
  FixedClock(int y, unsigned m, unsigned d, int h = 12, int min = 0) { Set(y, m, d, h, min); }
  ~FixedClock() { kelvash::serialization::Clock::SetNowFunction({}); }
  // A copy's destructor would clear the clock while the first object still relies on it.
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void Set(int y, unsigned m, unsigned d, int h = 12, int min = 0) {
    using namespace std::chrono;
    const TimePoint t{local_days{year{y} / month{m} / day{d}}.time_since_epoch() + hours{h} + minutes{min}};
    kelvash::serialization::Clock::SetNowFunction([t] { return t; });
  }
};

}  // namespace test
