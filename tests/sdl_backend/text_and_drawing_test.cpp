#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "app/sdl2_renderer.h"
#include "app/sdl2_text.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"
#include "support/software_screen.h"

namespace app {
void PrintTo(const TextRun& r, std::ostream* os) {
  *os << "{\"" << r.utf8 << "\" script " << static_cast<int>(r.script) << (r.rtl ? " rtl}" : " ltr}");
}
}  // namespace app

namespace {

struct RunCase {
  const char* name;
  const char* line;
  std::vector<app::TextRun> expected;  // visual order, left to right
};

TEST(TextRuns, LinesSplitIntoScriptAndDirectionRunsInVisualOrder) {
  using app::Script;
  const RunCase cases[] = {
      {"latin", "Hello, world", {{"Hello, world", Script::Latin, false}}},
      {"arabic", "كلمة", {{"كلمة", Script::Arabic, true}}},
      // Numbers inside Arabic read left to right, to the left of the word before them.
      {"arabic with number", "المستوى 12", {{"12", Script::Arabic, false}, {"المستوى ", Script::Arabic, true}}},
      {"arabic inside latin", "Mot كلمة fin",
       {{"Mot ", Script::Latin, false}, {"كلمة", Script::Arabic, true}, {" fin", Script::Latin, false}}},
      // Two Arabic words inside a Latin line keep their right-to-left order.
      {"two arabic words in latin", "A كلمة سهلة B",
       {{"A ", Script::Latin, false}, {"كلمة سهلة", Script::Arabic, true}, {" B", Script::Latin, false}}},
      {"japanese and latin", "ことば 3 Go",
       {{"ことば 3 ", Script::Japanese, false}, {"Go", Script::Latin, false}}},
      {"cyrillic", "Слово", {{"Слово", Script::Cyrillic, false}}},
      {"empty", "", {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::VisualRuns(c.line), c.expected);
  }
}

TEST(Fonts, EveryScriptFindsAnInstalledFont) {
  for (app::Script s : {app::Script::Latin, app::Script::Cyrillic, app::Script::Arabic, app::Script::Japanese})
    for (bool bold : {false, true}) {
      SCOPED_TRACE(static_cast<int>(s) * 2 + bold);
      app::FontFile f = app::FindFont(s, bold);
      ASSERT_FALSE(f.path.empty());
      EXPECT_TRUE(std::filesystem::exists(f.path)) << f.path;
    }
}

// A world drawn by the desktop renderer into a software surface.
class SoftwareDrawing : public test::SoftwareScreen<> {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    if (HasFatalFailure()) return;
    world.application().SetContentPath(KELVASH_CONTENT_DIR);
    auto* camera = world.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>([](engine::Camera& c) {
      c.orthographicSize = 5;  // 128 points to the unit
      c.backgroundColor = {0, 0, 0.5f, 1};
    });
  }

  void Draw() { SoftwareScreen::Draw(world); }

  engine::World world;
};

TEST_F(SoftwareDrawing, SpritesLandWhereTheCameraShowsThemAndFlipNarrowsThem) {
  auto* cell = world.CreateObject("cell");
  cell->AddComponent<engine::SpriteRenderer>([](engine::SpriteRenderer& r) { r.color = {1, 0, 0, 1}; });
  Draw();
  EXPECT_EQ(At(360, 640).r, 255);
  EXPECT_EQ(At(360 + 60, 640).r, 255);   // inside the 128-point square
  EXPECT_EQ(At(360 + 70, 640).r, 0);     // past its edge: background
  EXPECT_EQ(At(360 + 70, 640).b, 128);

  cell->transform.localEulerAngles.y = 60;  // a card half turned: 64 points wide
  Draw();
  EXPECT_EQ(At(360 + 28, 640).r, 255);
  EXPECT_EQ(At(360 + 36, 640).r, 0);

  // Half transparent over the blue background.
  cell->transform.localEulerAngles.y = 0;
  cell->GetComponent<engine::SpriteRenderer>()->color = {1, 0, 0, 0.5f};
  Draw();
  EXPECT_NEAR(At(360, 640).r, 128, 2);
  EXPECT_NEAR(At(360, 640).b, 64, 2);
}

TEST_F(SoftwareDrawing, PicturesLoadByAddressAndAreKept) {
  auto* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* image = world.CreateObject("image", canvas);
  image->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {200, 200}; });
  image->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = std::make_shared<engine::Sprite>(engine::Sprite{"star", "showcase/star.png"});
  });
  Draw();
  // The star's gold centre, not the plain white of a missing picture.
  SDL_Color c = At(360, 640);
  EXPECT_GT(c.r, 200);
  EXPECT_LT(c.b, 150);
  const app::Picture& p = renderer->images().Get("showcase/star.png");
  EXPECT_EQ(p.w, 96);
  EXPECT_EQ(&renderer->images().Get("showcase/star.png"), &p) << "loaded once";
  EXPECT_EQ(renderer->images().Get("showcase/no-such.png").texture, nullptr);
}

// The picture's real size decides its kept-aspect shape, on screen and for
// taps alike: the 256x96 pill in a 400x400 rectangle is 150 points tall.
TEST_F(SoftwareDrawing, KeptAspectPicturesAreTappedWhereTheyAreDrawn) {
  auto* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* image = world.CreateObject("pill", canvas);
  image->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {400, 400}; });
  image->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = std::make_shared<engine::Sprite>(engine::Sprite{"pill", "showcase/pill.png"});
    i.preserveAspect = true;
  });
  Draw();
  world.input().FrameShown(renderer->lastFrame());
  struct Case {
    int below;
    bool drawnAndHit;
  };
  for (const Case& c : {Case{0, true}, Case{60, true}, Case{100, false}, Case{150, false}, Case{-150, false}}) {
    SCOPED_TRACE(c.below);
    SDL_Color px = At(360, 640 + c.below);
    bool background = px.r == 0 && px.g == 0 && px.b == 128;
    EXPECT_EQ(!background, c.drawnAndHit);
    EXPECT_EQ(world.input().HitTest({360, 640.0f + static_cast<float>(c.below)}), c.drawnAndHit ? image : nullptr);
  }
}

TEST_F(SoftwareDrawing, TextIsRenderedOncePerTextSizeAndWeight) {
  auto* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* label = world.CreateObject("label", canvas);
  label->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {600, 100}; });
  auto* text = label->AddComponent<engine::Text>([](engine::Text& t) {
    t.text = "Hello كلمة";
    t.fontSize = 60;
    t.color = {1, 1, 0, 1};
  });
  Draw();
  Draw();
  EXPECT_EQ(renderer->texts().renders(), 1);
  text->color = {0, 1, 1, 0.5f};  // colour and alpha are applied when drawing
  Draw();
  EXPECT_EQ(renderer->texts().renders(), 1);
  text->fontSize = 40;
  Draw();
  EXPECT_EQ(renderer->texts().renders(), 2);
  text->text = "Hello";
  Draw();
  EXPECT_EQ(renderer->texts().renders(), 3);

  // Something was drawn inside the label's rectangle.
  int ink = 0;
  for (int y = 590; y < 690; ++y)
    for (int x = 60; x < 660; ++x) ink += At(x, y).g > 100;
  EXPECT_GT(ink, 200);

  // A texture nobody asks for any more is let go after a while.
  text->text = "";
  for (int i = 0; i < 200; ++i) Draw();
  EXPECT_EQ(renderer->texts().size(), 0u);
}

// A frame prepared before there is a renderer, on another thread, as the
// window does while it opens: the sizes are known at once, and once attached
// it draws the very pixels of a frame drawn from scratch, rendering no text again.
TEST_F(SoftwareDrawing, AFramePreparedBeforeTheRendererDrawsTheSamePixels) {
  auto* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* pill = world.CreateObject("pill", canvas);
  pill->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {400, 400}; });
  pill->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = std::make_shared<engine::Sprite>(engine::Sprite{"pill", "showcase/pill.png"});
    i.preserveAspect = true;
  });
  auto* label = world.CreateObject("label", canvas);
  label->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
    r.sizeDelta = {600, 200};
    r.anchoredPosition = {0, 300};
  });
  label->AddComponent<engine::Text>([](engine::Text& t) {
    t.text = "Hello كلمة, a line long enough to wrap in its box";
    t.fontSize = 60;
    t.minFontSize = 30;
    t.wrap = true;
    t.color = {1, 1, 0, 1};
  });
  const app::Viewport viewport = app::Viewport::Fit(720, 1280, {720, 1280});
  Draw();  // from scratch, by the fixture's attached renderer

  auto owned = std::make_unique<app::SdlRenderer>();
  app::SdlRenderer& prepared = *owned;
  engine::DrawList frame;
  std::thread([&] {
    frame.Build(world, {720, 1280},
                [&](const engine::Sprite& s, engine::Vec2& px) { return prepared.images().SpriteSize(s, px); });
    prepared.Prepare(frame, viewport);
  }).join();
  const app::Picture& before = prepared.images().Get("showcase/pill.png");
  EXPECT_EQ(before.texture, nullptr) << "no renderer yet";
  EXPECT_EQ(before.w, 256);
  EXPECT_EQ(before.h, 96);
  const int renders = prepared.texts().renders();
  EXPECT_GE(renders, 1);

  SDL_Surface* second = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(second, nullptr);
  SDL_Renderer* sdl2 = SDL_CreateSoftwareRenderer(second);
  ASSERT_NE(sdl2, nullptr);
  prepared.Attach(sdl2);
  prepared.Render(frame, viewport);
  EXPECT_EQ(prepared.texts().renders(), renders) << "every text was ready";
  EXPECT_NE(prepared.images().Get("showcase/pill.png").texture, nullptr);
  int differing = 0, ink = 0;
  for (int y = 0; y < 1280; ++y)
    for (int x = 0; x < 720; ++x) {
      const Uint32 a = static_cast<const Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
      const Uint32 b = static_cast<const Uint32*>(second->pixels)[y * (second->pitch / 4) + x];
      differing += a != b;
      ink += (a & 0xFFFFFF) != 0x000080;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(ink, 10000) << "the picture and the text were drawn";
  owned.reset();  // its textures belong to sdl2
  SDL_DestroyRenderer(sdl2);
  SDL_FreeSurface(second);
}

TEST(ViewportTest, LogicalScreenIsScaledToFitAndCentred) {
  struct Case {
    int w, h;
    float scale, x, y;
  };
  const Case cases[] = {
      {720, 1280, 1, 0, 0},
      {1440, 2560, 2, 0, 0},           // high density
      {1000, 1000, 0.78125f, 218.75f, 0},  // wide window: bars left and right
      {720, 2000, 1, 0, 360},          // tall window: bars above and below
  };
  for (const Case& c : cases) {
    auto v = app::Viewport::Fit(c.w, c.h, {720, 1280});
    EXPECT_FLOAT_EQ(v.scale, c.scale);
    EXPECT_FLOAT_EQ(v.x, c.x);
    EXPECT_FLOAT_EQ(v.y, c.y);
    engine::Vec2 centre = v.ToLogical({c.w / 2.0f, c.h / 2.0f});
    EXPECT_FLOAT_EQ(centre.x, 360);
    EXPECT_FLOAT_EQ(centre.y, 640);
  }
}

}  // namespace
