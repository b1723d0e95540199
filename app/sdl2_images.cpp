#include "app/sdl2_images.h"

#include <SDL_image.h>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/world.h"

namespace app {

ImageCache::ImageCache(SDL_Renderer* renderer) : renderer_(renderer) {}

ImageCache::~ImageCache() {
  for (auto& [address, p] : pictures_)
    if (p.texture) SDL_DestroyTexture(p.texture);
}

const Picture& ImageCache::Get(const std::string& address) {
  auto it = pictures_.find(address);
  if (it != pictures_.end()) return it->second;
  Picture p;
  std::string path = engine::World::Current().assets().Resolve(address).string();
  if (SDL_Surface* s = IMG_Load(path.c_str())) {
    p.texture = SDL_CreateTextureFromSurface(renderer_, s);
    p.w = s->w;
    p.h = s->h;
    SDL_FreeSurface(s);
    if (p.texture) SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
  }
  if (!p.texture) engine::Log::Error("Could not load picture " + address + ": " + IMG_GetError());
  return pictures_.emplace(address, p).first->second;
}

bool ImageCache::SpriteSize(const engine::Sprite& sprite, engine::Vec2& pixels) {
  if (sprite.w > 0 && sprite.h > 0) {
    pixels = {static_cast<float>(sprite.w), static_cast<float>(sprite.h)};
    return true;
  }
  if (sprite.address.empty()) return false;
  const Picture& p = Get(sprite.address);
  if (!p.texture) return false;
  pixels = {static_cast<float>(p.w), static_cast<float>(p.h)};
  return true;
}

}  // namespace app
