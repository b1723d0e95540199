#include "app/sdl2_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/shapes.h"

namespace app {
namespace {

// Textures kept at most before the ones not drawn lately are let go; a tween
// that grows a coin makes a new one every frame.
constexpr std::size_t kKept = 192;
constexpr std::uint64_t kIdleFrames = 120;

bool CoversItsBox(const std::vector<engine::ShapeLayer>& layers) {
  if (layers.size() != 1) return false;
  const engine::ShapeLayer& l = layers.front();
  return l.x0 == 0 && l.y0 == 0 && l.x1 == 1 && l.y1 == 1;
}

}  // namespace

ShapeCache::ShapeCache(SDL_Renderer* renderer) : renderer_(renderer) {}

ShapeCache::~ShapeCache() {
  for (auto& [key, e] : shapes_)
    if (e.shape.texture) SDL_DestroyTexture(e.shape.texture);
}

const PaintedShape* ShapeCache::Get(const engine::Sprite& sprite, int w, int h, float pixelsPerSpritePixel) {
  if (w <= 0 || h <= 0 || sprite.shape.empty()) return nullptr;
  if (!CoversItsBox(sprite.shape)) return Make(sprite.shape, w, h, pixelsPerSpritePixel);
  // One rounded rectangle: its corners, one pixel of flat middle and one of
  // flat rim beside it (so filtering the stretched middle never reaches into a
  // curve), drawn in nine parts. A box no larger than that is painted whole.
  const engine::ShapeLayer& layer = sprite.shape.front();
  const float r = engine::shapes::CornerRadius(layer, static_cast<float>(w), static_cast<float>(h), pixelsPerSpritePixel);
  const int border = static_cast<int>(std::ceil(r - 1e-3f)) + 1;
  const int tw = std::min(w, 2 * border + 1), th = std::min(h, 2 * border + 1);
  engine::ShapeLayer exact = layer;
  exact.radius = r;
  exact.roundness = 0;
  PaintedShape* p = Make({exact}, tw, th, 1);
  if (p) p->plainMiddleColumn = tw > 2 * border;
  return p;
}

PaintedShape* ShapeCache::Make(const std::vector<engine::ShapeLayer>& layers, int w, int h,
                                     float pixelsPerSpritePixel) {
  key_.clear();
  key_.push_back(static_cast<float>(w));
  key_.push_back(static_cast<float>(h));
  key_.push_back(std::round(pixelsPerSpritePixel * 64) / 64);
  for (const engine::ShapeLayer& l : layers) {
    for (float v : {l.x0, l.y0, l.x1, l.y1, std::round(l.radius * 64) / 64, l.roundness, l.color.r, l.color.g,
                    l.color.b, l.color.a})
      key_.push_back(v);
  }
  auto it = shapes_.find(key_);
  if (it != shapes_.end()) {
    it->second.lastUsed = frame_;
    return it->second.shape.texture ? &it->second.shape : nullptr;
  }
  Entry e;
  e.lastUsed = frame_;
  if (w > kMaxSide || h > kMaxSide) {
    const float f = static_cast<float>(kMaxSide) / static_cast<float>(std::max(w, h));
    w = std::max(1, static_cast<int>(static_cast<float>(w) * f));
    h = std::max(1, static_cast<int>(static_cast<float>(h) * f));
    pixelsPerSpritePixel *= f;
    e.shape.stretched = true;
  }
  e.shape.w = w;
  e.shape.h = h;
  // Split in the middle: a box painted whole has a single middle pixel, drawn 1:1.
  e.shape.left = w / 2;
  e.shape.right = w - e.shape.left - 1;
  e.shape.top = h / 2;
  e.shape.bottom = h - e.shape.top - 1;
  std::vector<std::uint8_t> rgba = engine::shapes::Paint(layers, w, h, pixelsPerSpritePixel);
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)) {
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                  rgba.data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4);
    e.shape.texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (e.shape.texture) SDL_SetTextureBlendMode(e.shape.texture, SDL_BLENDMODE_BLEND);
  }
  ++paints_;
  auto& stored = shapes_.emplace(key_, e).first->second;
  return stored.shape.texture ? &stored.shape : nullptr;
}

void ShapeCache::EndFrame() {
  ++frame_;
  if (shapes_.size() <= kKept) return;
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (frame_ - it->second.lastUsed > kIdleFrames || shapes_.size() > 2 * kKept) {
      if (it->second.shape.texture) SDL_DestroyTexture(it->second.shape.texture);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace app
