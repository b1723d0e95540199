#pragma once
// The desktop renderer drawing a 720 x 1280 screen into a plain surface:
// real SDL drawing and real fonts, no display, the pixels read back.
// `Base` is the gtest fixture it extends (::testing::Test, or TestWithParam
// for parameterised tests); a fixture that adds its own SetUp calls this
// one's first and stops on its fatal failures.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/sdl2_renderer.h"
#include "engine/world.h"

namespace test {

template <class Base = ::testing::Test>
class SoftwareScreen : public Base {
 protected:
  static constexpr int kWidth = 720, kHeight = 1280;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(TTF_Init(), 0);
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    renderer = std::make_unique<app::SdlRenderer>(sdl);
  }
  void TearDown() override {
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
    TTF_Quit();
    SDL_Quit();
  }

  // One frame of `world`, the whole screen in the layout's own points.
  void Draw(engine::World& world) { renderer->Render(world, app::Viewport::Fit(kWidth, kHeight, {kWidth, kHeight})); }

  // The pixel the point (x, y) falls in.
  SDL_Color At(float x, float y) const {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    if (px < 0 || py < 0 || px >= surface->w || py >= surface->h) {
      ADD_FAILURE() << "no pixel at " << x << "," << y;
      return {};
    }
    const Uint32 p = static_cast<const Uint32*>(surface->pixels)[py * (surface->pitch / 4) + px];
    SDL_Color c;
    SDL_GetRGBA(p, surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<app::SdlRenderer> renderer;
};

}  // namespace test
