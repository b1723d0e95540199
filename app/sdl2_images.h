#pragma once
// Pictures for the SDL2 backend: PNG and JPEG through SDL2_image, loaded by
// content address and kept for the life of the renderer.
//
// Implemented:
//  [x] load by content address (the world's Assets::Resolve), once per address
//  [x] a failed load is logged once and drawn as a plain rectangle
//  [x] pixel size for sprites sized by their picture
//  [x] sprite regions (x, y, w, h of the picture)
//  [x] pictures held in memory (Sprite::bytes, a download), kept while their
//      bytes live
//  [x] a full decoder for downloads (SdlImageDecoder)
//  [x] pictures decoded before there is a renderer (while the window opens),
//      their textures made when they are first drawn
#include <SDL.h>

#include <map>
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "services/image_download.h"

namespace app {

struct Picture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

class ImageCache {
 public:
  // Without a renderer (null) pictures are only decoded, until Attach.
  explicit ImageCache(SDL_Renderer* renderer);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void Attach(SDL_Renderer* renderer) { renderer_ = renderer; }

  // Null texture when the address cannot be read or decoded, and before
  // Attach (the size is known then).
  const Picture& Get(const std::string& address);
  // The sprite's picture: its bytes when it holds some, else its address.
  const Picture& Get(const engine::Sprite& sprite);
  // The sprite's own region, else the whole picture; false when not loadable.
  bool SpriteSize(const engine::Sprite& sprite, engine::Vec2& pixels);

 private:
  struct Entry {
    Picture picture;
    SDL_Surface* decoded = nullptr;  // waiting for a renderer to become a texture
  };
  Entry& Decode(const std::string& address);

  SDL_Renderer* renderer_;
  std::map<std::string, Entry> pictures_;
  struct Held {
    std::weak_ptr<const std::string> bytes;
    Picture picture;
  };
  std::map<const std::string*, Held> inMemory_;
};

// Decodes a downloaded picture in full with SDL2_image (on the download's
// worker thread; it needs no window), so a body that only looks like a
// picture is refused too.
class SdlImageDecoder : public services::ImageDecoder {
 public:
  bool Check(std::string_view bytes, services::ImageInfo& info, std::string& error) const override;
};

}  // namespace app
