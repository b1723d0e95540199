#include "app/sdl2_renderer.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

SDL_Texture* MakeTexture(SDL_Renderer* r, int size, bool soft) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<Uint32*>(s->pixels);
  float c = (static_cast<float>(size) - 1) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float a = 1;
      if (soft) {
        // A bright core fading to nothing at the edge.
        float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c) / (c + 0.5f);
        a = std::clamp(1 - d, 0.0f, 1.0f);
        a = a * a * (3 - 2 * a);
      }
      px[y * (s->pitch / 4) + x] = (static_cast<Uint32>(Channel(a)) << 24) | 0xFFFFFFu;
    }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  return t;
}

}  // namespace

Viewport Viewport::Fit(int outputW, int outputH, engine::Vec2 logical) {
  Viewport v;
  v.logical = logical;
  v.scale = std::min(static_cast<float>(outputW) / logical.x, static_cast<float>(outputH) / logical.y);
  if (v.scale <= 0) v.scale = 1;
  v.x = (static_cast<float>(outputW) - logical.x * v.scale) / 2;
  v.y = (static_cast<float>(outputH) - logical.y * v.scale) / 2;
  return v;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer), texts_(renderer), images_(renderer) {
  white_ = MakeTexture(renderer, 1, false);
  dot_ = MakeTexture(renderer, 32, true);
  if (white_) SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
  if (dot_) SDL_SetTextureBlendMode(dot_, SDL_BLENDMODE_ADD);
}

SdlRenderer::~SdlRenderer() {
  if (white_) SDL_DestroyTexture(white_);
  if (dot_) SDL_DestroyTexture(dot_);
}

void SdlRenderer::Render(const engine::World& world, const Viewport& v) {
  list_.Build(world, v.logical, [this](const engine::Sprite& s, engine::Vec2& px) { return images_.SpriteSize(s, px); });
  Render(list_, v);
}

void SdlRenderer::Render(const engine::DrawList& frame, const Viewport& v) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const engine::Color& bg = frame.background;
  SDL_SetRenderDrawColor(renderer_, Channel(bg.r), Channel(bg.g), Channel(bg.b), 255);
  SDL_FRect screen{v.x, v.y, v.logical.x * v.scale, v.logical.y * v.scale};
  SDL_RenderFillRectF(renderer_, &screen);
  for (const auto& item : frame.items) Draw(item, v);
  texts_.EndFrame();
}

void SdlRenderer::Draw(const engine::DrawItem& item, const Viewport& v) {
  const engine::Color& c = item.color;
  if (c.a <= 0) return;
  SDL_FRect dst{v.x + item.rect.x * v.scale, v.y + item.rect.y * v.scale, item.rect.w * v.scale, item.rect.h * v.scale};
  SDL_Texture* tex = nullptr;
  SDL_Rect src{};
  const SDL_Rect* srcp = nullptr;
  bool mirrored = item.mirrored;

  switch (item.kind) {
    case engine::DrawKind::Sprite:
    case engine::DrawKind::Image:
      tex = white_;
      if (item.sprite && !item.sprite->address.empty()) {
        const Picture& p = images_.Get(*item.sprite);
        if (p.texture) {
          tex = p.texture;
          if (item.sprite->w > 0 && item.sprite->h > 0) {
            src = {item.sprite->x, item.sprite->y, item.sprite->w, item.sprite->h};
            srcp = &src;
          }
        }
      }
      break;
    case engine::DrawKind::Text: {
      auto* text = static_cast<const engine::Text*>(item.graphic);
      const PlacedText placed = texts_.layouter().Place(item, v.scale, {v.x, v.y});
      if (!placed.layout || placed.layout->lines.empty()) return;
      const TextTexture& t = texts_.Get(placed.layout->Joined(), placed.layout->pixelSize, text->bold, text->alignment);
      if (!t.texture) return;
      tex = t.texture;
      mirrored = item.textScaleX < 0;
      dst = {placed.rect.x, placed.rect.y, placed.rect.w, placed.rect.h};
      break;
    }
    case engine::DrawKind::Particle:
      tex = dot_;
      break;
  }
  if (!tex || dst.w <= 0 || dst.h <= 0) return;
  SDL_SetTextureColorMod(tex, Channel(c.r), Channel(c.g), Channel(c.b));
  SDL_SetTextureAlphaMod(tex, Channel(c.a));
  if (item.angle == 0 && !mirrored)
    SDL_RenderCopyF(renderer_, tex, srcp, &dst);
  else
    SDL_RenderCopyExF(renderer_, tex, srcp, &dst, item.angle, nullptr, mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

}  // namespace app
