// Downloaded pictures in the desktop backend: the full decoder a download is
// checked with, and the image cache drawing bytes held in memory.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/sdl2_images.h"
#include "engine/graphics.h"
#include "support/temp_dir.h"

namespace {

std::string Content(const std::string& address) { return test::ReadBytes(std::string(KELVASH_CONTENT_DIR) + "/" + address); }

// When ok is false, width and height are not compared. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool ok;
  int width, height;
};

class SdlDecoder : public ::testing::TestWithParam<DecodeCase> {};

// The error text has to agree with the result: filled on failure, left empty on success.
TEST_P(SdlDecoder, DecodesInFull) {
  const auto& c = GetParam();
  services::ImageInfo info;
  std::string error;
  EXPECT_EQ(app::SdlImageDecoder().Check(c.bytes, info, error), c.ok) << error;
  EXPECT_EQ(error.empty(), c.ok);
  if (c.ok) {
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

// The truncated case keeps 40 bytes: 8 of signature and 25 of the IHDR chunk make 33, so the size
// is readable but only 7 bytes of the next chunk remain.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SdlDecoder,
    ::testing::Values(DecodeCase{"png", Content("showcase/star.png"), true, 96, 96},
                      DecodeCase{"jpeg", Content("showcase/landscape.jpg"), true, 480, 320},
                      DecodeCase{"svg_level_picture", Content("Assets/Texture/Levels/farm.svg"), true, 600, 350},
                      // A PNG cut short after its header passes a header check only.
                      DecodeCase{"png_header_then_garbage", Content("showcase/star.png").substr(0, 40), false, 0, 0},
                      DecodeCase{"html_page", "<!DOCTYPE html><html><body>Not found</body></html>", false, 0, 0},
                      DecodeCase{"empty", "", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The cache needs a renderer to make textures, and a software one on a small surface does so
// without a window.
class MemoryPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA8888);
    ASSERT_TRUE(surface);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    cache = std::make_unique<app::ImageCache>(renderer);
  }
  // Textures belong to their renderer and the renderer draws into the surface, so they go in that
  // order. The null checks cover a setup that stopped halfway.
  void TearDown() override {
    cache.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  // Every sprite made here has the same address, so a cache that looked only at addresses would
  // return the star for the HTML page below.
  static std::shared_ptr<engine::Sprite> Held(std::string bytes) {
    auto s = std::make_shared<engine::Sprite>();
    s->address = "http://127.0.0.1/picture.png";
    s->bytes = std::make_shared<const std::string>(std::move(bytes));
    return s;
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<app::ImageCache> cache;
};

TEST_F(MemoryPictures, BytesAreDrawnNotTheAddress) {
  auto star = Held(Content("showcase/star.png"));
  const app::Picture& p = cache->Get(*star);
  ASSERT_NE(p.texture, nullptr);
  EXPECT_EQ(p.w, 96);
  EXPECT_EQ(&cache->Get(*star), &p) << "decoded once while its bytes live";
  engine::Vec2 px;
  ASSERT_TRUE(cache->SpriteSize(*star, px));
  EXPECT_EQ(px.x, 96);

  auto page = Held("<html>no picture</html>");
  // Undecodable bytes still yield a Picture, one with a null texture, while SpriteSize reports the
  // failure by returning false.
  EXPECT_EQ(cache->Get(*page).texture, nullptr);
  EXPECT_FALSE(cache->SpriteSize(*page, px));
}

}  // namespace
