#pragma once
// A picture of what the world shows, drawn as the window draws it but into
// memory, for runs without a window (the driver's `screenshot` command).
#include <filesystem>
#include <memory>
#include <string>

#include "engine/fwd.h"
#include "engine/math.h"

namespace app {

// One software canvas, kept from picture to picture so pictures and texts
// load once; released before text rendering stops.
class OffscreenShots {
 public:
  OffscreenShots();
  ~OffscreenShots();
  OffscreenShots(const OffscreenShots&) = delete;
  OffscreenShots& operator=(const OffscreenShots&) = delete;

  // Draws `world` on a screen of `screen` points (one pixel a point) and
  // writes it to `file` as PNG; false with `error` set when it cannot.
  bool Write(const engine::World& world, engine::Vec2 screen, const std::filesystem::path& file, std::string& error);

 private:
  struct Canvas;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace app
