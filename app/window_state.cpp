/*
 * Keeps the window's place and size between runs and makes them fit the displays of the moment.
 * Loading checks each number and gives nothing when the file is unusable; failures in reading or
 * saving are logged and do not reach the caller. FitToDisplays adapts a loaded state and
 * FirstWindowPlace works out a place from a size alone, both through Within. Rectangles describe
 * the window without its frame, so the borders are added wherever the frame counts.
 */
#include "app/window_state.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/atomic_file.h"
#include "engine/log.h"

namespace app {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;
// Refuses a number out of range instead of clamping it, and leaves `out` alone then. Comparing as
// long long comes before the cast, so 3000000000 is turned down, not wrapped into an int.
bool IntWithin(const nlohmann::json& j, const char* key, int lo, int hi, int& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  const auto v = it->get<long long>();
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::optional<WindowState> LoadWindowState(const std::filesystem::path& dataDir) {
  const auto file = dataDir / kWindowStateFile;
  std::error_code ec;
  // No file is the normal case of a first run, so nothing is logged.
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  try {
    auto json = nlohmann::json::parse(engine::ReadRegularFile(file, kMaxFileBytes));
    WindowState s;
    // About a million pixels either way: far beyond a real desktop, yet small enough that sums
    // such as x + width stay well inside an int.
    constexpr int kFar = 1 << 20;
    if (json.is_object() && IntWithin(json, "x", -kFar, kFar, s.rect.x) && IntWithin(json, "y", -kFar, kFar, s.rect.y) &&
        IntWithin(json, "width", kMinWindowWidth, kFar, s.rect.w) &&
        IntWithin(json, "height", kMinWindowHeight, kFar, s.rect.h)) {
      auto maximized = json.find("maximized");
      // Optional, unlike the four numbers: missing or not a boolean, it counts as false and the
      // rectangle is still used.
      s.maximized = maximized != json.end() && maximized->is_boolean() && maximized->get<bool>();
      return s;
    }
    engine::Log::Error("Window state " + file.string() + " does not hold a window; the default size is used");
  } catch (const std::exception& e) {
    engine::Log::Error("Window state " + file.string() + " cannot be read (" + e.what() +
                       "); the default size is used");
  }
  return std::nullopt;
}

void SaveWindowState(const std::filesystem::path& dataDir, const WindowState& state) {
  nlohmann::json json = {{"x", state.rect.x},
                         {"y", state.rect.y},
                         {"width", state.rect.w},
                         {"height", state.rect.h},
                         {"maximized", state.maximized}};
  try {
    std::error_code ec;
    // An error here goes into `ec` and is passed over; the write is tried all the same.
    std::filesystem::create_directories(dataDir, ec);
    engine::WriteFileAtomic(dataDir / kWindowStateFile, json.dump(2) + "\n");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Window state could not be saved: ") + e.what());
  }
}

namespace {

// `r` shrunk (keeping its shape) so it and `b` fit `area`, then moved onto it.
WindowRect Within(WindowRect r, const WindowRect& area, const WindowBorders& b) {
  // At least 1, so borders wider than the area cannot make a size zero or negative.
  const int roomW = std::max(1, area.w - b.left - b.right), roomH = std::max(1, area.h - b.top - b.bottom);
  // Cross products compare the two ratios without rounding. For 1000 x 2000 in a room of 800 x
  // 1000, 800 * 2000 is more than 1000 * 1000, so the height limits: the window becomes 500 x
  // 1000.
  if (r.w > roomW || r.h > roomH) {
    // The side that limits takes all the room; the other follows the shape.
    if (static_cast<long long>(roomW) * r.h <= static_cast<long long>(roomH) * r.w) {
      r.h = std::max(1, static_cast<int>(std::lround(static_cast<double>(r.h) * roomW / r.w)));
      r.w = roomW;
    } else {
      r.w = std::max(1, static_cast<int>(std::lround(static_cast<double>(r.w) * roomH / r.h)));
      r.h = roomH;
    }
  }
  // The left and top edges win where even the shrunk window cannot fit.
  r.x = std::max(area.x + b.left, std::min(r.x, area.x + area.w - b.right - r.w));
  r.y = std::max(area.y + b.top, std::min(r.y, area.y + area.h - b.bottom - r.h));
  return r;
}

// The shared area in pixels. Both sides are tested because two negative ones would multiply to a
// positive area; rectangles that merely touch give 0.
long long Overlap(const WindowRect& a, const WindowRect& b) {
  const long long w = std::min<long long>(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const long long h = std::min<long long>(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

WindowRect FirstWindowPlace(int width, int height, const WindowRect& usable, const WindowBorders& borders) {
  WindowRect r{0, 0, std::max(1, width), std::max(1, height)};
  // Only the size matters here, as the position is replaced below. A 720 x 1280 window in a usable
  // 1920 x 1040 with a 30-pixel top border becomes 568 x 1010, placed at x 676, y 30.
  r = Within(r, usable, borders);
  // Centred, frame included.
  const int outerW = r.w + borders.left + borders.right, outerH = r.h + borders.top + borders.bottom;
  r.x = usable.x + (usable.w - outerW) / 2 + borders.left;
  r.y = usable.y + (usable.h - outerH) / 2 + borders.top;
  return r;
}

std::optional<WindowState> FitToDisplays(const WindowState& state, const std::vector<WindowRect>& displays,
                                         const WindowBorders& borders) {
  const WindowRect& r = state.rect;
  // Tests the saved size alone; on a small display Within may still shrink the window below this
  // minimum.
  if (r.w < kMinWindowWidth || r.h < kMinWindowHeight) return std::nullopt;
  const WindowRect outer{r.x - borders.left, r.y - borders.top, r.w + borders.left + borders.right,
                         r.h + borders.top + borders.bottom};
  const WindowRect* best = nullptr;
  // Starting at 0 with a strict comparison, a display that shares nothing is not chosen, and of
  // two equal shares the earlier display wins.
  long long most = 0;
  for (const auto& d : displays)
    if (const long long o = Overlap(outer, d); o > most) most = o, best = &d;
  // The whole frame lies off every display, perhaps because one was unplugged, so the saved place
  // is given up.
  if (!best) return std::nullopt;
  WindowState fitted = state;
  fitted.rect = Within(r, *best, borders);
  return fitted;
}

}  // namespace app
