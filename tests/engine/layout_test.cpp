#include "engine/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

struct Rect {
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, anchored{}, size{100, 100};
};

// A canvas on the world's screen; elements are images, so each is drawn and
// its drawn rectangle can be compared with its position.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvasObject = world.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<engine::Canvas>();
  }

  GameObject* Element(const char* name, GameObject* parent, const Rect& r) {
    auto* o = world.CreateObject(name, parent ? parent : canvasObject);
    o->AddComponent<engine::RectTransform>([&](engine::RectTransform& t) {
      t.anchorMin = r.anchorMin;
      t.anchorMax = r.anchorMax;
      t.pivot = r.pivot;
      t.anchoredPosition = r.anchored;
      t.sizeDelta = r.size;
    });
    o->AddComponent<engine::Image>();
    return o;
  }

  // The drawn rectangle of `o`'s image, in screen points.
  engine::ScreenRect Drawn(const GameObject* o) {
    engine::DrawList list;
    list.Build(world, world.input().screenSize());
    for (auto& item : list.items)
      if (item.object == o) return item.rect;
    ADD_FAILURE() << o->name() << " is not drawn";
    return {};
  }

  // Where the pivot of `o` was drawn, in screen points.
  Vec2 DrawnPivot(const GameObject* o) {
    engine::ScreenRect r = Drawn(o);
    Vec2 pivot = o->GetComponent<engine::RectTransform>()->pivot;
    return {r.x + pivot.x * r.w, r.y + (1 - pivot.y) * r.h};
  }

  // A world position on the canvas, in screen points, by the documented rule:
  // origin at the canvas's centre, y up, pointsPerUnit canvas points a unit.
  Vec2 OnScreen(Vec3 p) {
    Vec2 screen = world.input().screenSize();
    auto view = engine::CanvasView::Of(*canvas, screen);
    Vec2 c{view.size.x / 2 + p.x * canvas->pointsPerUnit, view.size.y / 2 + p.y * canvas->pointsPerUnit};
    return {view.offset.x + c.x * view.scale, screen.y - view.offset.y - c.y * view.scale};
  }

  engine::World world;
  GameObject* canvasObject = nullptr;
  engine::Canvas* canvas = nullptr;
};

#define EXPECT_VEC2_NEAR(a, b, tol) \
  do {                              \
    EXPECT_NEAR((a).x, (b).x, tol); \
    EXPECT_NEAR((a).y, (b).y, tol); \
  } while (0)

// An interface object's position is its pivot where it is drawn, in canvas
// units; SetPosition puts the drawn pivot exactly at the position asked for.
TEST_F(LayoutTest, PositionIsThePivotAsDrawnAndSetPositionMovesItThere) {
  struct Case {
    const char* name;
    Rect rect;
    Vec3 local{};
    Vec2 screen{720, 1280};
    float pointsPerUnit = 100;
    bool inScaledPanel = false;
    Vec3 expected;
  };
  const Case cases[] = {
      {"centred, anchored offset", {.anchored = {50, -100}, .size = {100, 50}}, {}, {720, 1280}, 100, false,
       {0.5f, -1.0f, 0}},
      {"top-right corner", {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1}, .anchored = {-20, -30}}, {},
       {720, 1280}, 100, false, {3.4f, 6.1f, 0}},
      {"stretched along the bottom",
       {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .anchored = {0, 40}, .size = {0, 100}}, {},
       {720, 1280}, 100, false, {0, -6.0f, 0}},
      {"local offset on top of the anchored position", {.anchored = {50, 0}}, {10, 20, 3}, {720, 1280}, 100, false,
       {0.6f, 0.2f, 3}},
      {"inside a panel at half scale", {.anchored = {100, 100}}, {}, {720, 1280}, 100, true, {1.5f, 0.5f, 0}},
      {"a larger screen shows the same canvas", {.anchored = {50, -100}}, {}, {1080, 1920}, 100, false,
       {0.5f, -1.0f, 0}},
      {"a canvas of one point per unit", {.anchored = {50, -100}}, {}, {720, 1280}, 1, false, {50, -100, 0}},
      {"a landscape window shows the same canvas", {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1},
       .anchored = {-20, -30}}, {}, {1280, 720}, 100, false, {3.4f, 6.1f, 0}},
      {"a narrow window shows the same canvas", {.anchored = {50, -100}}, {10, 20, 3}, {480, 800}, 100, true,
       {1.3f, -0.4f, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.input().SetScreenSize(c.screen);
    canvas->pointsPerUnit = c.pointsPerUnit;
    GameObject* parent = nullptr;
    if (c.inScaledPanel) {
      parent = Element("panel", nullptr, {.anchored = {100, 0}, .size = {300, 300}});
      parent->transform.localScale = {0.5f, 0.5f, 1};
    }
    GameObject* o = Element(c.name, parent, c.rect);
    o->transform.localPosition = c.local;

    Vec3 p = o->position();
    EXPECT_NEAR(p.x, c.expected.x, 1e-4);
    EXPECT_NEAR(p.y, c.expected.y, 1e-4);
    EXPECT_NEAR(p.z, c.expected.z, 1e-4);
    EXPECT_VEC2_NEAR(DrawnPivot(o), OnScreen(p), 1e-2);

    Vec3 target = c.expected + Vec3{0.7f, -1.5f, 1} * (c.pointsPerUnit == 1 ? 100.0f : 1.0f);
    o->SetPosition(target);
    Vec3 moved = o->position();
    EXPECT_NEAR(moved.x, target.x, 1e-3);
    EXPECT_NEAR(moved.y, target.y, 1e-3);
    EXPECT_NEAR(moved.z, target.z, 1e-4);
    EXPECT_VEC2_NEAR(DrawnPivot(o), OnScreen(target), 1e-2);
    EXPECT_EQ(o->GetComponent<engine::RectTransform>()->anchoredPosition, c.rect.anchored)
        << "the authored anchored position stays; the local offset moves";
    world.Destroy(parent ? parent : o);
    world.Step(1.0f / 60);
  }
}

// The 720 x 1280 layout fits any window whole and centred: the bands beside
// or above it hold nothing of the canvas, the world camera frames the same
// part of the screen, and a tap lands on what was drawn under it.
TEST_F(LayoutTest, TheLayoutFitsAnyWindowWholeAndCentred) {
  struct Case {
    const char* name;
    Vec2 screen;
    engine::ScreenRect frame;  // where the whole canvas lands
  };
  const Case cases[] = {
      {"the reference size", {720, 1280}, {0, 0, 720, 1280}},
      {"a narrow phone: bands above and below", {480, 800}, {15, 0, 450, 800}},
      {"twice as tall as wide: bands above and below", {720, 1440}, {0, 80, 720, 1280}},
      {"a larger portrait screen", {1080, 1920}, {0, 0, 1080, 1920}},
      {"a landscape window: bands beside", {1280, 720}, {437.5f, 0, 405, 720}},
      {"a square window", {1000, 1000}, {218.75f, 0, 562.5f, 1000}},
  };
  GameObject* whole =
      Element("whole", nullptr, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .pivot = {0.5f, 0.5f}, .size = {0, 0}});
  GameObject* corner = Element("corner", nullptr,
                               {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1}, .size = {100, 80}});
  corner->AddComponent<engine::Button>();
  GameObject* eye = world.CreateObject("camera");
  auto* camera = eye->AddComponent<engine::Camera>([](engine::Camera& c) { c.orthographicSize = 6.4f; });
  eye->transform.localPosition = {1, 2, -10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.input().SetScreenSize(c.screen);
    const engine::ScreenRect r = Drawn(whole);
    EXPECT_NEAR(r.x, c.frame.x, 1e-3);
    EXPECT_NEAR(r.y, c.frame.y, 1e-3);
    EXPECT_NEAR(r.w, c.frame.w, 1e-3);
    EXPECT_NEAR(r.h, c.frame.h, 1e-3);
    const float k = c.frame.w / 720;
    const engine::ScreenRect top = Drawn(corner);
    EXPECT_NEAR(top.x + top.w, c.frame.x + c.frame.w, 1e-3) << "the top-right corner of the layout, not the window";
    EXPECT_NEAR(top.y, c.frame.y, 1e-3);
    EXPECT_NEAR(top.w, 100 * k, 1e-3);

    // The camera's reference frame is the canvas's: 12.8 units tall, its eye
    // at the centre of the window.
    const engine::ScreenView view(c.screen, camera);
    EXPECT_NEAR(view.pointsPerUnit(), c.frame.h / 12.8f, 1e-3);
    const Vec2 centre = view.WorldToScreen({1, 2, 0});
    EXPECT_NEAR(centre.x, c.screen.x / 2, 1e-3);
    EXPECT_NEAR(centre.y, c.screen.y / 2, 1e-3);
    const Vec2 topLeft = view.WorldToScreen({1 - 3.6f, 2 + 6.4f, 0});
    EXPECT_NEAR(topLeft.x, c.frame.x, 1e-2);
    EXPECT_NEAR(topLeft.y, c.frame.y, 1e-2);

    // Taps follow the frame shown: inside the corner button, and in the band
    // beside or above the layout nothing of the canvas is hit.
    engine::DrawList shown;
    shown.Build(world, c.screen);
    EXPECT_EQ(shown.InterfaceAt(top.center()), corner);
    if (c.frame.x > 0) {
      EXPECT_EQ(shown.InterfaceAt({c.frame.x / 2, c.screen.y / 2}), nullptr);
    }
    if (c.frame.y > 0) {
      EXPECT_EQ(shown.InterfaceAt({c.screen.x / 2, c.frame.y / 2}), nullptr);
    }
  }
}

// World objects, the canvas's own object and objects on a switched-off
// canvas keep the plain transform rule.
TEST_F(LayoutTest, OnlyObjectsWithARectOnAnEnabledCanvasAreLaidOut) {
  GameObject* plainChild = world.CreateObject("label", canvasObject);  // no RectTransform
  plainChild->transform.localPosition = {5, 6, 0};
  EXPECT_EQ(plainChild->position(), (Vec3{5, 6, 0}));
  EXPECT_FALSE(engine::IsInterfaceObject(*canvasObject));

  GameObject* element = Element("element", nullptr, {.anchored = {50, 0}});
  EXPECT_TRUE(engine::IsInterfaceObject(*element));
  EXPECT_NEAR(element->position().x, 0.5f, 1e-5);
  canvas->SetEnabled(false);
  EXPECT_FALSE(engine::IsInterfaceObject(*element));
  EXPECT_EQ(element->position(), (Vec3{0, 0, 0})) << "a world object again: its transform alone";

  GameObject* world3d = world.CreateObject("world parent");
  GameObject* child = world.CreateObject("world child", world3d);
  child->AddComponent<engine::RectTransform>();
  world3d->transform.localPosition = {1, 2, 0};
  child->SetPosition({4, 4, 0});
  EXPECT_EQ(child->transform.localPosition, (Vec3{3, 2, 0}));
}

// The moves the game's screens make with world positions, through tweens.
TEST_F(LayoutTest, WorldMovesOfTheInterfaceLandWhereTheGameMeansThem) {
  // "Move HideDown to its world y - 15": a bottom bar slides out of view.
  GameObject* hideDown = Element(
      "HideDown", nullptr, {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .size = {0, 200}});
  engine::ScreenRect before = Drawn(hideDown);
  engine::tween::MoveY(hideDown, hideDown->position().y - 15, 0.7f);
  ASSERT_TRUE(world.RunUntil([&] { return !engine::tween::IsTweening(hideDown); }));
  engine::ScreenRect after = Drawn(hideDown);
  EXPECT_NEAR(after.y - before.y, 1500, 1e-2);
  EXPECT_GT(after.y, 1280) << "out of view";

  // Flying coins reach the counter, wherever each sits in its own panel.
  GameObject* topBar = Element(
      "top bar", nullptr, {.anchorMin = {0, 1}, .anchorMax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 100}});
  GameObject* counter =
      Element("counter", topBar, {.anchorMin = {1, 0.5f}, .anchorMax = {1, 0.5f}, .anchored = {-80, 0}});
  GameObject* panel = Element("panel", nullptr, {.anchored = {0, -200}, .size = {500, 500}});
  panel->transform.localScale = {0.8f, 0.8f, 1};
  GameObject* coin = Element("coin", panel, {.anchorMin = {0, 0}, .anchorMax = {0, 0}, .anchored = {60, 60}});
  engine::tween::Move(coin, counter->position(), 0.9f).SetEase(engine::Ease::InOutSine);
  ASSERT_TRUE(world.RunUntil([&] { return !engine::tween::IsTweening(coin); }));
  Vec2 coinCentre = DrawnPivot(coin), counterCentre = DrawnPivot(counter);
  EXPECT_VEC2_NEAR(coinCentre, counterCentre, 1e-2);
  EXPECT_VEC2_NEAR(counterCentre, (Vec2{640, 50}), 1e-2);

  // A button's wrong-press shake (world x to -0.1 and back, twice) is seen.
  GameObject* button = Element("buy letter", nullptr,
                               {.anchorMin = {0, 0}, .anchorMax = {0, 0}, .anchored = {120, 80}, .size = {160, 88}});
  float home = DrawnPivot(button).x;
  engine::tween::MoveX(button, -0.1f, 0.2f).SetEase(engine::Ease::InOutQuart).SetLoopPingPong(2);
  float farthest = 0;
  ASSERT_TRUE(world.RunUntil([&] {
    farthest = std::max(farthest, DrawnPivot(button).x - home);
    return !engine::tween::IsTweening(button);
  }));
  EXPECT_NEAR(farthest, 350 - 120, 1) << "reaches world x -0.1, 10 points left of the centre";
  EXPECT_NEAR(DrawnPivot(button).x, home, 1e-2);
}

}  // namespace
