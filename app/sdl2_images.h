#pragma once
// Pictures for the SDL2 backend: PNG and JPEG through SDL2_image, loaded by
// content address and kept for the life of the renderer.
//
// Implemented:
//  [x] load by content address (the world's Assets::Resolve), once per address
//  [x] a failed load is logged once and drawn as a plain rectangle
//  [x] pixel size for sprites sized by their picture
//  [x] sprite regions (x, y, w, h of the picture)
#include <SDL.h>

#include <map>
#include <string>

#include "engine/graphics.h"

namespace app {

struct Picture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

class ImageCache {
 public:
  explicit ImageCache(SDL_Renderer* renderer);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Null texture when the address cannot be read or decoded.
  const Picture& Get(const std::string& address);
  // The sprite's own region, else the whole picture; false when not loadable.
  bool SpriteSize(const engine::Sprite& sprite, engine::Vec2& pixels);

 private:
  SDL_Renderer* renderer_;
  std::map<std::string, Picture> pictures_;
};

}  // namespace app
