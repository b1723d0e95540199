/*
 * Turns a draw list into SDL draw calls, painting items in list order so later ones cover earlier
 * ones. Viewport maps logical units to output pixels and centres the layout. Pictures, texts and
 * shapes come from the caches images_, texts_ and shapes_. Prepare can fill the first two before
 * there is an SDL_Renderer; Attach must then supply one before Render. Textures are shared between
 * items, so colour and alpha are set again before each item is copied.
 */
#include "app/sdl2_renderer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace app {
namespace {

// Clamping comes first because a colour beyond 0 to 1 would wrap in a Uint8. Example: 0.5 gives
// 127.5, which rounds to 128.
Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Makes a white square whose alpha alone varies, so a colour mod can tint it to any colour.
// Returns null when SDL cannot make the surface or texture; otherwise the caller owns the result.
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
        // Corners lie outside the circle: at size 32, pixel (0, 0) has d of about 1.37, and the
        // clamp holds its alpha at 0.
        a = std::clamp(1 - d, 0.0f, 1.0f);
        // Eases the fall-off at both ends: 0.5 stays 0.5, while 0.25 drops to about 0.16.
        a = a * a * (3 - 2 * a);
      }
      // The pitch is in bytes and may include padding, hence the division by 4 instead of using
      // size.
      px[y * (s->pitch / 4) + x] = (static_cast<Uint32>(Channel(a)) << 24) | 0xFFFFFFu;
    }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  return t;
}

}  // namespace

// Takes the smaller of the two ratios so the whole layout fits, then splits what is left evenly.
// Example: 720x1280 in a 1920x1080 output gives scale 0.84375, x 656.25 and y 0.
Viewport Viewport::Fit(int outputW, int outputH, engine::Vec2 logical) {
  Viewport v;
  v.logical = logical;
  v.scale = std::min(static_cast<float>(outputW) / logical.x, static_cast<float>(outputH) / logical.y);
  // An output without width or height, as a failed size query leaves it, would otherwise give
  // scale 0.
  if (v.scale <= 0) v.scale = 1;
  v.x = (static_cast<float>(outputW) - logical.x * v.scale) / 2;
  v.y = (static_cast<float>(outputH) - logical.y * v.scale) / 2;
  return v;
}

// Needs no SDL_Renderer, so Prepare can run on another thread while the window opens.
SdlRenderer::SdlRenderer() : renderer_(nullptr), texts_(nullptr), images_(nullptr), shapes_(nullptr) {}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : SdlRenderer() { Attach(renderer); }

// Call it once, on the thread that renders, and after any Prepare running elsewhere has finished.
void SdlRenderer::Attach(SDL_Renderer* renderer) {
  renderer_ = renderer;
  texts_.Attach(renderer);
  images_.Attach(renderer);
  shapes_.Attach(renderer);
  white_ = MakeTexture(renderer, 1, false);
  dot_ = MakeTexture(renderer, 32, true);
  if (white_) SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
  // Additive, so overlapping particles brighten each other.
  if (dot_) SDL_SetTextureBlendMode(dot_, SDL_BLENDMODE_ADD);
}

// Must run while the SDL_Renderer still exists, since destroying that frees its textures too;
// SdlPlatform therefore resets this object first.
SdlRenderer::~SdlRenderer() {
  if (white_) SDL_DestroyTexture(white_);
  if (dot_) SDL_DestroyTexture(dot_);
}

void SdlRenderer::Render(const engine::World& world, const Viewport& v) {
  list_.Build(world, v.logical, [this](const engine::Sprite& s, engine::Vec2& px) { return images_.SpriteSize(s, px); });
  Render(list_, v);
}

// The viewport should be the one the frame will be drawn with, because texts are laid out for its
// scale. Shapes are left for Draw to make.
void SdlRenderer::Prepare(const engine::DrawList& frame, const Viewport& v) {
  // The same items Draw would make something for.
  for (const auto& item : frame.items) {
    if (item.color.a <= 0) continue;
    // These conditions mirror those in Draw; a change to one belongs in the other.
    if ((item.kind == engine::DrawKind::Sprite || item.kind == engine::DrawKind::Image) && item.sprite &&
        item.sprite->shape.empty() && !item.sprite->address.empty() && !item.sprite->bytes) {
      images_.Get(item.sprite->address);
    } else if (item.kind == engine::DrawKind::Text) {
      auto* text = static_cast<const engine::Text*>(item.graphic);
      const PlacedText placed = texts_.layouter().Place(item, v.scale, {v.x, v.y});
      if (placed.layout && !placed.layout->lines.empty())
        texts_.Prepare(*placed.lines, placed.layout->pixelSize, text->bold, text->alignment);
    }
  }
}

void SdlRenderer::Render(const engine::DrawList& frame, const Viewport& v) {
  // The bands a window of another shape leaves beside the layout show the
  // background too.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  const engine::Color& bg = frame.background;
  SDL_SetRenderDrawColor(renderer_, Channel(bg.r), Channel(bg.g), Channel(bg.b), 255);
  SDL_RenderClear(renderer_);
  for (const auto& item : frame.items) Draw(item, v);
  texts_.EndFrame();
  shapes_.EndFrame();
}

// Draws a grid of three by three parts, where part i lies between edges i and i + 1. The caller
// sets the texture's colour and alpha beforehand.
void SdlRenderer::DrawSliced(SDL_Texture* tex, const Slices& columns, const Slices& rows, const engine::DrawItem& item,
                             bool mirrored, bool plainMiddleColumn) {
  const float left = columns.dst[0], right = columns.dst[3];
  const SDL_FPoint middle{(left + right) / 2, (rows.dst[0] + rows.dst[3]) / 2};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      SDL_Rect src{columns.src[i], rows.src[j], columns.src[i + 1] - columns.src[i], rows.src[j + 1] - rows.src[j]};
      float y0 = rows.dst[j], y1 = rows.dst[j + 1];
      // A middle column of one colour top to bottom is one draw instead of three.
      if (plainMiddleColumn && i == 1) {
        // The first row has already drawn this column at full height; drawing it again would
        // double a translucent colour.
        if (j > 0) continue;
        src = {columns.src[1], rows.src[0], columns.src[2] - columns.src[1], rows.src[3] - rows.src[0]};
        y0 = rows.dst[0], y1 = rows.dst[3];
      }
      // Mirroring reflects both ends about the middle and swaps them, so the width stays positive:
      // with left 100 and right 200, a part from 100 to 110 moves to 190 to 200.
      float x0 = columns.dst[i], x1 = columns.dst[i + 1];
      // Mirrored, the left border lands on the right, flipped.
      if (mirrored) std::tie(x0, x1) = std::pair{left + right - x1, left + right - x0};
      SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
      // A border of zero leaves empty parts, which are passed over.
      if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) continue;
      if (item.angle == 0 && !mirrored) {
        SDL_RenderCopyF(renderer_, tex, &src, &dst);
      } else {
        // Every part turns about the centre of the whole.
        SDL_FPoint centre{middle.x - dst.x, middle.y - dst.y};
        // SDL measures the centre from dst's own corner, so it differs for each part. The flip
        // acts only within a part, which is why the positions were reflected above.
        SDL_RenderCopyExF(renderer_, tex, &src, &dst, item.angle, &centre,
                          mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
      }
    }
}

// Corners keep their proportions, edges stretch along one axis and the middle along both.
// item.sprite must not be null; src is in texture pixels and dst in output pixels.
void SdlRenderer::DrawNineSlice(SDL_Texture* tex, const SDL_Rect& src, const engine::DrawItem& item, SDL_FRect dst, float scale) {
  if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) return;
  const engine::SpriteBorder& b = item.sprite->border;
  // Source borders on whole pixels of the region, never crossing.
  auto border = [](float v, int size) { return std::clamp(static_cast<int>(std::lround(v)), 0, size); };
  // Left and top are settled first, and right and bottom get at most the rest: in a region 10
  // wide, borders of 8 and 5 become 8 and 2.
  int l = border(b.left, src.w), r = border(b.right, src.w - l), t = border(b.top, src.h), bo = border(b.bottom, src.h - t);
  // Drawn at the sprite's pixel size; a box too small for both borders shrinks them alike.
  const float k = item.spritePoints * scale;
  float dl = static_cast<float>(l) * k, dr = static_cast<float>(r) * k;
  float dt = static_cast<float>(t) * k, db = static_cast<float>(bo) * k;
  if (dl + dr > dst.w) {
    // Example: two borders of 20 in a box 30 wide give f = 0.75, so each takes 15 and the middle
    // column vanishes.
    const float f = dst.w / (dl + dr);
    dl *= f, dr *= f;
  }
  if (dt + db > dst.h) {
    const float f = dst.h / (dt + db);
    dt *= f, db *= f;
  }
  float xs[4] = {dst.x, dst.x + dl, dst.x + dst.w - dr, dst.x + dst.w};
  float ys[4] = {dst.y, dst.y + dt, dst.y + dst.h - db, dst.y + dst.h};
  // Parts meet on whole pixels, so no seam shows between them.
  if (item.angle == 0)
    for (int i = 0; i < 4; ++i) xs[i] = std::round(xs[i]), ys[i] = std::round(ys[i]);
  Slices columns{{src.x, src.x + l, src.x + src.w - r, src.x + src.w}, {xs[0], xs[1], xs[2], xs[3]}};
  Slices rows{{src.y, src.y + t, src.y + src.h - bo, src.y + src.h}, {ys[0], ys[1], ys[2], ys[3]}};
  const engine::Color& c = item.color;
  SDL_SetTextureColorMod(tex, Channel(c.r), Channel(c.g), Channel(c.b));
  SDL_SetTextureAlphaMod(tex, Channel(c.a));
  DrawSliced(tex, columns, rows, item, item.mirrored);
}

// Returns false when the cache has no painting for this shape, and nothing is drawn.
bool SdlRenderer::DrawShape(const engine::DrawItem& item, const Viewport& v) {
  float x0 = v.x + item.rect.x * v.scale, y0 = v.y + item.rect.y * v.scale;
  float x1 = x0 + item.rect.w * v.scale, y1 = y0 + item.rect.h * v.scale;
  // On whole pixels a straight edge is one sharp step (a turned shape is drawn where it falls).
  if (item.angle == 0) x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
  // Measured between the rounded edges, so painting and box agree: from 10.4 with width 20.3 the
  // edges are 10 and 31, giving 21 rather than 20.
  const int w = static_cast<int>(std::lround(x1 - x0)), h = static_cast<int>(std::lround(y1 - y0));
  const PaintedShape* p = shapes_.Get(*item.sprite, w, h, item.spritePoints * v.scale);
  if (!p) return false;
  const engine::Color& c = item.color;
  SDL_SetTextureColorMod(p->texture, Channel(c.r), Channel(c.g), Channel(c.b));
  SDL_SetTextureAlphaMod(p->texture, Channel(c.a));
  // A stretched painting covers the box whole; any other keeps its borders at their size and
  // stretches only the middle.
  if (p->stretched) {
    SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderCopyExF(renderer_, p->texture, nullptr, &dst, item.angle, nullptr,
                      item.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    return true;
  }
  // The borders are already in output pixels, so unlike in DrawNineSlice no scale is applied.
  Slices columns{{0, p->left, p->w - p->right, p->w},
                 {x0, x0 + static_cast<float>(p->left), x1 - static_cast<float>(p->right), x1}};
  Slices rows{{0, p->top, p->h - p->bottom, p->h},
              {y0, y0 + static_cast<float>(p->top), y1 - static_cast<float>(p->bottom), y1}};
  DrawSliced(p->texture, columns, rows, item, item.mirrored, p->plainMiddleColumn);
  return true;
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
      if (item.sprite && !item.sprite->shape.empty()) {
        DrawShape(item, v);
        return;
      }
      // Stays in use when there is no sprite, no address or no texture for it, giving a plain
      // rectangle in the item's colour.
      tex = white_;
      if (item.sprite && !item.sprite->address.empty()) {
        const Picture& p = images_.Get(*item.sprite);
        if (p.texture) {
          tex = p.texture;
          // Filled even when the whole picture is drawn, because DrawNineSlice needs real numbers
          // where SDL accepts a null source.
          src = {0, 0, p.w, p.h};
          if (item.sprite->w > 0 && item.sprite->h > 0) {
            src = {item.sprite->x, item.sprite->y, item.sprite->w, item.sprite->h};
            srcp = &src;
          }
          if (item.sprite->border.any()) {
            DrawNineSlice(tex, src, item, dst, v.scale);
            return;
          }
        }
      }
      break;
    case engine::DrawKind::Text: {
      auto* text = static_cast<const engine::Text*>(item.graphic);
      const PlacedText placed = texts_.layouter().Place(item, v.scale, {v.x, v.y});
      if (!placed.layout || placed.layout->lines.empty()) return;
      const TextTexture& t = texts_.Get(*placed.lines, placed.layout->pixelSize, text->bold, text->alignment);
      if (!t.texture) return;
      tex = t.texture;
      // For text the sign of the horizontal scale decides, replacing item.mirrored.
      mirrored = item.textScaleX < 0;
      dst = {placed.rect.x, placed.rect.y, placed.rect.w, placed.rect.h};
      break;
    }
    case engine::DrawKind::Particle:
      tex = dot_;
      break;
  }
  // Also covers white_ or dot_ being null after MakeTexture failed.
  if (!tex || dst.w <= 0 || dst.h <= 0) return;
  SDL_SetTextureColorMod(tex, Channel(c.r), Channel(c.g), Channel(c.b));
  SDL_SetTextureAlphaMod(tex, Channel(c.a));
  if (item.angle == 0 && !mirrored)
    SDL_RenderCopyF(renderer_, tex, srcp, &dst);
  else
    SDL_RenderCopyExF(renderer_, tex, srcp, &dst, item.angle, nullptr, mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

}  // namespace app
