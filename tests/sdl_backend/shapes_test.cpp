// Nine-slice pictures and drawn shapes through the real SDL renderer (the
// software one, on a plain surface), read back pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/sdl2_renderer.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/shapes.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// The renderer drawing a 720 x 1280 screen into `scale` times as many pixels.
class Screen {
 public:
  explicit Screen(float scale, const char* filter = "0") : scale_(scale) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, filter);
    w_ = static_cast<int>(720 * scale), h_ = static_cast<int>(1280 * scale);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (sdl_) renderer_ = std::make_unique<app::SdlRenderer>(sdl_);
  }
  ~Screen() {
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool ok() const { return renderer_ != nullptr; }
  void Draw(engine::World& world) { renderer_->Render(world, app::Viewport::Fit(w_, h_, {720, 1280})); }
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(p, surface_->format, &r, &g, &b);
    return {r, g, b};
  }
  app::SdlRenderer& renderer() { return *renderer_; }

 private:
  float scale_;
  int w_ = 0, h_ = 0;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<app::SdlRenderer> renderer_;
};

// An image of `size` points centred on the canvas (no camera: a black screen).
engine::Image* CentredImage(engine::World& world, engine::Vec2 size, std::shared_ptr<engine::Sprite> sprite) {
  engine::GameObject* canvas = world.FindObject("Canvas");
  if (!canvas) {
    canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
  }
  auto* o = world.CreateObject("Image", canvas);
  o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) { r.sizeDelta = size; });
  return o->AddComponent<engine::Image>([&](engine::Image& i) {
    i.sprite = std::move(sprite);
    i.preserveAspect = true;
  });
}

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override { SDL_Quit(); }
};

// --- nine-slice -------------------------------------------------------------

// A 12 x 9 picture whose nine parts each have their own colour: borders of 3
// (left), 2 (top), 4 (right) and 3 (bottom) pixels around a 5 x 4 middle.
constexpr int kSrcW = 12, kSrcH = 9;
constexpr int kLeft = 3, kTop = 2, kRight = 4, kBottom = 3;

Rgb PartColour(int column, int row) { return {40 + 90 * column, 40 + 90 * row, 250 - 25 * (column + 3 * row)}; }

int PartOf(int i, int size, int first, int last) { return i < first ? 0 : i >= size - last ? 2 : 1; }

// The picture at (`ox`, `oy`) of a `w` x `h` magenta sheet, saved as PNG.
void WritePicture(const std::filesystem::path& file, int w, int h, int ox, int oy) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c{255, 0, 255};
      if (x >= ox && x < ox + kSrcW && y >= oy && y < oy + kSrcH)
        c = PartColour(PartOf(x - ox, kSrcW, kLeft, kRight), PartOf(y - oy, kSrcH, kTop, kBottom));
      static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, 255);
    }
  ASSERT_EQ(IMG_SavePNG(s, file.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

TEST_F(Drawing, NineSlicePicturesKeepTheirBordersAndStretchTheirMiddle) {
  struct Case {
    const char* name;
    float w, h;      // the image, in points
    float scale;     // output pixels per point
    bool region;     // the picture is a region of a larger sheet
    const char* filter;
    bool mirrored = false;  // turned over about the vertical axis
  };
  const Case cases[] = {
      {"larger than the picture", 60, 40, 1, false, "0"},
      {"larger, at twice the pixels", 60, 40, 2, false, "0"},
      {"larger, at one and a half", 60, 40, 1.5f, false, "0"},
      {"smaller than the picture: only the middle shrinks", 10, 6, 1, false, "0"},
      {"too small for its borders: they shrink alike", 4, 2, 2, false, "0"},
      {"a region of a sheet: nothing around it shows", 50, 30, 1, true, "0"},
      {"filtered stretching", 60, 40, 2, true, "1"},
      {"turned over: the left border lands on the right", 60, 40, 2, false, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const int ox = c.region ? 5 : 0, oy = c.region ? 4 : 0;
    WritePicture(dir / "parts.png", c.region ? 24 : kSrcW, c.region ? 16 : kSrcH, ox, oy);
    engine::World world;
    world.application().SetContentPath(dir.path());
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->address = "parts.png";
    sprite->border = {kLeft, kTop, kRight, kBottom};
    if (c.region) sprite->x = ox, sprite->y = oy, sprite->w = kSrcW, sprite->h = kSrcH;
    auto* image = CentredImage(world, {c.w, c.h}, sprite);
    image->preserveAspect = false;
    if (c.mirrored) image->gameObject()->transform.localEulerAngles.y = 180;
    Screen screen(c.scale, c.filter);
    ASSERT_TRUE(screen.ok()) << SDL_GetError();
    screen.Draw(world);

    // The reference: the box on the screen, each border as wide as the
    // picture's pixels times the scale (shrunk alike when they do not fit).
    const float x0 = (360 - c.w / 2) * c.scale, x1 = (360 + c.w / 2) * c.scale;
    const float y0 = (640 - c.h / 2) * c.scale, y1 = (640 + c.h / 2) * c.scale;
    const float fx = std::min(1.0f, (x1 - x0) / ((kLeft + kRight) * c.scale));
    const float fy = std::min(1.0f, (y1 - y0) / ((kTop + kBottom) * c.scale));
    const int first = c.mirrored ? kRight : kLeft, last = c.mirrored ? kLeft : kRight;
    const float left = std::round(x0 + first * c.scale * fx), right = std::round(x1 - last * c.scale * fx);
    const float top = std::round(y0 + kTop * c.scale * fy), bottom = std::round(y1 - kBottom * c.scale * fy);
    int wrong = 0;
    for (int y = static_cast<int>(y0) - 3; y < static_cast<int>(y1) + 3; ++y)
      for (int x = static_cast<int>(x0) - 3; x < static_cast<int>(x1) + 3; ++x) {
        Rgb expected{};  // the black screen
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
          int column = x < left ? 0 : x >= right ? 2 : 1;  // on the screen, from the left
          if (c.mirrored) column = 2 - column;             // the picture's right border shows on the left
          expected = PartColour(column, y < top ? 0 : y >= bottom ? 2 : 1);
        }
        Rgb got = screen.At(x, y);
        if (got == expected) continue;
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b << ", expected "
                        << expected.r << " " << expected.g << " " << expected.b;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// --- drawn shapes -------------------------------------------------------------

// Checks a white shape on black whose box is `x0`..`x1`, `y0`..`y1` output
// pixels with corners of `r` pixels: inside the arcs full, outside them
// empty, partly covered pixels only along them (a quarter circle crosses at
// least r pixels), straight edges one sharp step.
void ExpectRoundCrispShape(const Screen& screen, int x0, int y0, int x1, int y1, float r) {
  int partial[4] = {0, 0, 0, 0}, wrong = 0;
  const int ri = static_cast<int>(std::ceil(r));
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner & 1, bottom = corner & 2;
    const float cx = right ? static_cast<float>(x1) - r : static_cast<float>(x0) + r;
    const float cy = bottom ? static_cast<float>(y1) - r : static_cast<float>(y0) + r;
    const int sx = right ? x1 - ri : x0, sy = bottom ? y1 - ri : y0;
    for (int y = sy; y < sy + ri; ++y)
      for (int x = sx; x < sx + ri; ++x) {
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
        const int v = screen.At(x, y).r;
        const bool ok = d < r - 1 ? v == 255 : d > r + 1 ? v == 0 : true;
        if (v > 0 && v < 255) ++partial[corner];
        if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " at " << d << " from the arc's centre: " << v;
      }
    EXPECT_GE(partial[corner], static_cast<int>(r)) << "corner " << corner << " antialiased";
  }
  EXPECT_EQ(wrong, 0);
  // Straight edges, where there are any: full inside, empty outside.
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  if (x1 - x0 > 2 * ri + 2) {
    EXPECT_EQ(screen.At(mx, y0).r, 255);
    EXPECT_EQ(screen.At(mx, y0 - 1).r, 0);
    EXPECT_EQ(screen.At(mx, y1 - 1).r, 255);
    EXPECT_EQ(screen.At(mx, y1).r, 0);
  }
  if (y1 - y0 > 2 * ri + 2) {
    EXPECT_EQ(screen.At(x0, my).r, 255);
    EXPECT_EQ(screen.At(x0 - 1, my).r, 0);
    EXPECT_EQ(screen.At(x1 - 1, my).r, 255);
    EXPECT_EQ(screen.At(x1, my).r, 0);
  }
  EXPECT_EQ(screen.At(mx, my).r, 255);
}

TEST_F(Drawing, ShapesAreRoundAntialiasedAndCrispAtEveryScale) {
  struct Case {
    const char* name;
    std::shared_ptr<engine::Sprite> (*sprite)();
    float w, h;     // the image's box, in points
    float scale;    // output pixels per point
    float drawnW, drawnH, radius;  // what lands on the screen, in points
  };
  const Case cases[] = {
      {"rounded rectangle", [] { return engine::shapes::RoundedRect(18); }, 200, 120, 1, 200, 120, 18},
      {"rounded rectangle, twice the pixels", [] { return engine::shapes::RoundedRect(18); }, 200, 120, 2, 200, 120, 18},
      {"rounded rectangle, one and a half", [] { return engine::shapes::RoundedRect(18); }, 200, 120, 1.5f, 200, 120, 18},
      {"a radius larger than the box allows", [] { return engine::shapes::RoundedRect(40); }, 200, 50, 2, 200, 50, 25},
      {"pill", [] { return engine::shapes::Pill(); }, 300, 60, 1.5f, 300, 60, 30},
      {"circle in a wide box", [] { return engine::shapes::Circle(); }, 160, 80, 2, 80, 80, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    CentredImage(world, {c.w, c.h}, c.sprite());
    Screen screen(c.scale);
    ASSERT_TRUE(screen.ok()) << SDL_GetError();
    screen.Draw(world);
    const float k = c.scale;
    ExpectRoundCrispShape(screen, static_cast<int>((360 - c.drawnW / 2) * k), static_cast<int>((640 - c.drawnH / 2) * k),
                          static_cast<int>((360 + c.drawnW / 2) * k), static_cast<int>((640 + c.drawnH / 2) * k),
                          c.radius * k);
  }
}

TEST_F(Drawing, OneTexturePerCornerRadiusWhateverTheLength) {
  engine::World world;
  auto* image = CentredImage(world, {200, 60}, engine::shapes::Pill());
  auto* rect = image->gameObject()->GetComponent<engine::RectTransform>();
  Screen screen(1);
  ASSERT_TRUE(screen.ok());
  for (float w : {200.0f, 260.0f, 333.0f, 600.0f}) {
    rect->sizeDelta = {w, 60};
    screen.Draw(world);
  }
  EXPECT_EQ(screen.renderer().shapes().paints(), 1) << "a longer pill is the same corners with more middle";
  rect->sizeDelta = {200, 80};
  screen.Draw(world);
  EXPECT_EQ(screen.renderer().shapes().paints(), 2) << "a taller pill has larger ends";
  screen.Draw(world);
  EXPECT_EQ(screen.renderer().shapes().paints(), 2);
}

TEST_F(Drawing, AShapeTooLargeToPaintIsPaintedSmallerAndStretched) {
  engine::World world;
  auto sprite = engine::shapes::Circle();
  CentredImage(world, {3000, 3000}, sprite);  // a circle zoomed far past the screen
  Screen screen(1);
  ASSERT_TRUE(screen.ok());
  screen.Draw(world);
  const app::PaintedShape* p = screen.renderer().shapes().Get(*sprite, 3000, 3000, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_LE(std::max(p->w, p->h), app::ShapeCache::kMaxSide);
  EXPECT_EQ(screen.renderer().shapes().paints(), 1) << "the one drawn is the one asked for";
  // The screen's corners lie well inside a circle of 1500 points.
  EXPECT_EQ(screen.At(0, 0).r, 255);
  EXPECT_EQ(screen.At(719, 1279).r, 255);
}

}  // namespace
