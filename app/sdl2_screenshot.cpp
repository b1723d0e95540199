/*
 * Draws a world with SDL's software renderer into a surface in memory and saves that surface as
 * PNG. Write starts SDL and SDL_ttf if nothing has yet, opens the canvas at the rounded screen
 * size, renders through SdlRenderer and reads the picture straight from the surface. The canvas
 * outlives the call, so the next picture of the same size finds the drawer's caches filled, while
 * another size starts afresh.
 */
#include "app/sdl2_screenshot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <memory>

#include "app/sdl2_renderer.h"

namespace app {

struct OffscreenShots::Canvas {
  int w = 0, h = 0;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlRenderer> drawer;
  ~Canvas() { Close(); }
  // The order matters: the drawer's caches destroy their textures, which needs a living renderer,
  // and the renderer draws into the surface, so the surface goes last.
  void Close() {
    drawer.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    renderer = nullptr;
    surface = nullptr;
  }
  bool Open(int width, int height) {
    if (surface && w == width && h == height) return true;
    Close();
    w = width, h = height;
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) return false;
    drawer = std::make_unique<SdlRenderer>(renderer);
    return true;
  }
};

OffscreenShots::OffscreenShots() : canvas_(std::make_unique<Canvas>()) {}
OffscreenShots::~OffscreenShots() = default;

bool OffscreenShots::Write(const engine::World& world, engine::Vec2 screen, const std::filesystem::path& file,
                           std::string& error) {
  // Nothing but software drawing: no display is needed.
  if (SDL_WasInit(0) == 0 && SDL_Init(0) != 0) {
    error = std::string("cannot start drawing: ") + SDL_GetError();
    return false;
  }
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    error = std::string("cannot start text rendering: ") + TTF_GetError();
    return false;
  }
  Canvas& canvas = *canvas_;
  const int w = static_cast<int>(std::lround(screen.x)), h = static_cast<int>(std::lround(screen.y));
  if (!canvas.Open(w, h)) {
    error = std::string("cannot draw off screen: ") + SDL_GetError();
    return false;
  }
  canvas.drawer->Render(world, Viewport::Fit(w, h, screen));
  if (IMG_SavePNG(canvas.surface, file.string().c_str()) != 0) {
    error = "could not write " + file.string() + ": " + IMG_GetError();
    return false;
  }
  return true;
}

}  // namespace app
