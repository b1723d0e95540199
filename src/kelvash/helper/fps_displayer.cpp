#include "kelvash/helper/fps_displayer.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "engine/world.h"

namespace kelvash::helper {

std::string FpsDisplayer::FormatReading(float value) {
  // Tenths, ties to even (the default rounding mode), then exactly one digit.
  const double tenths = std::nearbyint(static_cast<double>(value) * 10.0);
  const long long t = static_cast<long long>(tenths);
  const long long whole = t / 10, tenth = std::llabs(t % 10);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%lld.%lld", (t < 0 && whole == 0) ? "-" : "", whole, tenth);
  return buf;
}

void FpsDisplayer::Update() {
  frameCount += 1;
  dt += world().time().unscaledDeltaTime;
  // Due once the interval has passed; frame times summed in single precision
  // fall a hair short of it (15 frames of 1/60 s), which would drop a
  // reading every second.
  constexpr float kSlack = 1e-5f;
  if (updateRateSeconds > 0 && dt > 1.0f / updateRateSeconds - kSlack) {
    fps = static_cast<float>(frameCount) / dt;
    // The elapsed time starts again with the count, so no frame is dropped
    // from the next reading.
    dt = 0;
    frameCount = 0;
  }
  std::string label = formatedString;
  const auto at = label.find("{value}");
  if (at != std::string::npos) label.replace(at, 7, FormatReading(fps));
  if (auto* t = txtFps.get()) t->text = label;
}

}  // namespace kelvash::helper
