#include "app/window_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/atomic_file.h"
#include "engine/log.h"

namespace app {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;
// A window must keep this much of its top edge on a screen to be grabbed.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 24;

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
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  try {
    auto json = nlohmann::json::parse(engine::ReadRegularFile(file, kMaxFileBytes));
    WindowState s;
    constexpr int kFar = 1 << 20;
    if (json.is_object() && IntWithin(json, "x", -kFar, kFar, s.rect.x) && IntWithin(json, "y", -kFar, kFar, s.rect.y) &&
        IntWithin(json, "width", kMinWindowWidth, kFar, s.rect.w) &&
        IntWithin(json, "height", kMinWindowHeight, kFar, s.rect.h)) {
      auto maximized = json.find("maximized");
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
    std::filesystem::create_directories(dataDir, ec);
    engine::WriteFileAtomic(dataDir / kWindowStateFile, json.dump(2) + "\n");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Window state could not be saved: ") + e.what());
  }
}

std::optional<WindowState> FitToDisplays(const WindowState& state, const std::vector<WindowRect>& displays) {
  const WindowRect& r = state.rect;
  if (r.w < kMinWindowWidth || r.h < kMinWindowHeight) return std::nullopt;
  for (const auto& d : displays) {
    if (r.w > d.w || r.h > d.h) continue;
    const int left = std::max(r.x, d.x), right = std::min(r.x + r.w, d.x + d.w);
    const int top = std::max(r.y, d.y), bottom = std::min(r.y + kGrabHeight, d.y + d.h);
    if (right - left >= std::min(kGrabWidth, r.w) && bottom - top >= kGrabHeight) return state;
  }
  return std::nullopt;
}

}  // namespace app
