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

// The frame a window manager draws around a window, in screen points; the
// window's own rectangle (x, y, w, h above) is the part inside it.
struct WindowBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The window's first place on a screen whose usable area (without panels and
// docks) is `usable`: `width` x `height` shrunk, keeping its shape, until the
// window with its borders fits, and centred there.
WindowRect FirstWindowPlace(int width, int height, const WindowRect& usable, const WindowBorders& borders = {});

// The state on one of today's screens (screens are unplugged and resolutions
// change between runs): on the screen that holds the most of it, shrunk
// (keeping its shape) and moved so that it and its borders lie on that
// screen. Nothing when it lies on no screen at all, or is smaller than a
// window may be.
std::optional<WindowState> FitToDisplays(const WindowState& state, const std::vector<WindowRect>& displays,
                                         const WindowBorders& borders = {});

}  // namespace app
