#pragma once
// Where the window was when the player last closed it, kept in the data
// folder as window.json, so the next run opens it there again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowRect&) const = default;
};

struct WindowState {
  WindowRect rect;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

inline constexpr const char* kWindowStateFile = "window.json";
inline constexpr int kMinWindowWidth = 180;
inline constexpr int kMinWindowHeight = 320;

// Nothing when the file is absent; an error line and nothing when it cannot
// be read or does not hold a window.
std::optional<WindowState> LoadWindowState(const std::filesystem::path& dataDir);
// Written atomically; a failure is an error line, never an exit.
void SaveWindowState(const std::filesystem::path& dataDir, const WindowState& state);

// The state when it still fits one of today's screens (its size within that
// screen and enough of its title bar on it to grab), else nothing: screens
// are unplugged and resolutions change between runs.
std::optional<WindowState> FitToDisplays(const WindowState& state, const std::vector<WindowRect>& displays);

}  // namespace app
