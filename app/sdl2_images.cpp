/*
 * Decodes pictures and caches them in two maps, one keyed by content address and one by the
 * pointer to a download's bytes. An addressed picture goes through two stages: Decode makes a
 * surface without needing a renderer, and Get turns it into a texture once one is attached.
 * SpriteSize reads from the same caches, while SdlImageDecoder checks downloads without them. The
 * cache must be destroyed before its renderer, because its destructor destroys the textures.
 */
#include "app/sdl2_images.h"

#include "app/game_scenes.h"

#include <SDL_image.h>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/world.h"

namespace app {

ImageCache::ImageCache(SDL_Renderer* renderer) : renderer_(renderer) {}

ImageCache::~ImageCache() {
  for (auto& [address, e] : pictures_) {
    if (e.picture.texture) SDL_DestroyTexture(e.picture.texture);
    if (e.decoded) SDL_FreeSurface(e.decoded);
  }
  for (auto& [key, held] : inMemory_)
    if (held.picture.texture) SDL_DestroyTexture(held.picture.texture);
}

const Picture& ImageCache::Get(const engine::Sprite& sprite) {
  if (!sprite.bytes) return Get(sprite.address);
  static const Picture kNone;
  // Nothing is cached without a renderer, so the same bytes are tried again after Attach.
  if (!renderer_) return kNone;
  // Downloads come again with every game scene: let go of those whose bytes are gone.
  for (auto it = inMemory_.begin(); it != inMemory_.end();) {
    // Expired entries go before the lookup: new bytes could be allocated at an old key's address
    // and would then show the old picture.
    if (it->second.bytes.expired()) {
      if (it->second.picture.texture) SDL_DestroyTexture(it->second.picture.texture);
      it = inMemory_.erase(it);
    } else {
      ++it;
    }
  }
  auto it = inMemory_.find(sprite.bytes.get());
  if (it != inMemory_.end()) return it->second.picture;
  Picture p;
  const std::string& bytes = *sprite.bytes;
  if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()))) {
    // The 1 makes IMG_Load_RW close rw, even when decoding fails.
    if (SDL_Surface* s = IMG_Load_RW(rw, 1)) {
      p.texture = SDL_CreateTextureFromSurface(renderer_, s);
      p.w = s->w;
      p.h = s->h;
      SDL_FreeSurface(s);
      if (p.texture) SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    }
  }
  if (!p.texture) engine::Log::Error("Could not show picture " + sprite.address + ": " + IMG_GetError());
  // A failure is stored as a null texture, so it is logged once while the bytes live.
  return inMemory_.emplace(sprite.bytes.get(), Held{sprite.bytes, p}).first->second.picture;
}

bool SdlImageDecoder::Check(std::string_view bytes, services::ImageInfo& info, std::string& error) const {
  // The header check first: it names the format and refuses huge sizes before any pixels are made.
  if (!services::HeaderImageDecoder().Check(bytes, info, error)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    error = std::string("Not a picture: ") + IMG_GetError();
    // The header check may have filled info already; a refused picture must not leave a size
    // behind.
    info = {};
    return false;
  }
  info.width = s->w;
  info.height = s->h;
  SDL_FreeSurface(s);
  return true;
}

ImageCache::Entry& ImageCache::Decode(const std::string& address) {
  auto it = pictures_.find(address);
  if (it != pictures_.end()) return it->second;
  Entry e;
  std::string path = engine::World::Current().assets().Resolve(address).string();
  e.decoded = IMG_Load(path.c_str());
  if (e.decoded) {
    e.picture.w = e.decoded->w;
    e.picture.h = e.decoded->h;
  } else {
    engine::Log::Error("Could not load picture " + address + ": " + IMG_GetError());
  }
  // A failed load is stored too, with no surface and size 0 by 0, so the file is not read again.
  return pictures_.emplace(address, e).first->second;
}

const Picture& ImageCache::Get(const std::string& address) {
  Entry& e = Decode(address);
  if (e.decoded && renderer_) {
    e.picture.texture = SDL_CreateTextureFromSurface(renderer_, e.decoded);
    SDL_FreeSurface(e.decoded);
    // Clearing the surface makes this step run once per address, even if creating the texture
    // failed.
    e.decoded = nullptr;
    if (e.picture.texture) SDL_SetTextureBlendMode(e.picture.texture, SDL_BLENDMODE_BLEND);
    else engine::Log::Error("Could not load picture " + address + ": " + SDL_GetError());
  }
  return e.picture;
}

bool ImageCache::SpriteSize(const engine::Sprite& sprite, engine::Vec2& pixels) {
  // A 64 by 32 region answers at once, without loading the picture.
  if (sprite.w > 0 && sprite.h > 0) {
    pixels = {static_cast<float>(sprite.w), static_cast<float>(sprite.h)};
    return true;
  }
  if (sprite.address.empty() && !sprite.bytes) return false;
  if (!sprite.bytes) {
    // The size needs no texture: a picture decoded before the renderer keeps its pixels for it.
    const Entry& e = Decode(sprite.address);
    // A loaded picture has a surface or a texture, depending on its stage; a failed load has
    // neither.
    if (!e.decoded && !e.picture.texture) return false;
    pixels = {static_cast<float>(e.picture.w), static_cast<float>(e.picture.h)};
    return true;
  }
  const Picture& p = Get(sprite);
  // Bytes held in memory have no surface stage, so their size is unknown until a renderer is
  // attached.
  if (!p.texture) return false;
  pixels = {static_cast<float>(p.w), static_cast<float>(p.h)};
  return true;
}

}  // namespace app

namespace app {

std::shared_ptr<const services::ImageDecoder> FullImageDecoder() { return std::make_shared<SdlImageDecoder>(); }

}  // namespace app
