#include "engine/input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/world.h"

namespace {

using engine::Input;
using engine::Vec2;

// Counts the taps its object receives.
class TapCounter : public engine::Component {
 public:
  int taps = 0;
  void OnTap() override { ++taps; }
};

// A 720x1280 screen and a camera showing 10 world units of height at the
// origin: 128 points to the unit, world (0,0) at the screen's centre (360,640).
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Input::SetScreenSize({720, 1280});
    auto* camera = world.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>([](engine::Camera& c) { c.orthographicSize = 5; });
  }
  void TearDown() override { Input::Reset(); }

  engine::GameObject* Cell(const char* name, engine::Vec3 at, int sortingOrder = 0) {
    auto* o = world.CreateObject(name);
    o->transform.localPosition = at;
    o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) { r.sortingOrder = sortingOrder; });
    o->AddComponent<engine::TapCollider>();
    o->AddComponent<TapCounter>();
    return o;
  }

  // A full-screen canvas with one element at a rectangle given in points
  // from the top-left corner.
  engine::GameObject* Element(const char* name, float x, float y, float w, float h) {
    if (!canvas) {
      canvas = world.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
    }
    auto* o = world.CreateObject(name, canvas);
    o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
      r.anchorMin = r.anchorMax = {0, 1};
      r.pivot = {0, 1};
      r.anchoredPosition = {x, -y};
      r.sizeDelta = {w, h};
    });
    o->AddComponent<engine::Image>();
    return o;
  }

  static void Click(Vec2 p) {
    Input::BeginFrame();
    Input::PointerDown(Input::kMouse, p);
    Input::PointerUp(Input::kMouse, p);
  }

  static int Taps(engine::GameObject* o) { return o->GetComponent<TapCounter>()->taps; }

  engine::World world;
  engine::GameObject* canvas = nullptr;
};

TEST_F(InputTest, TapReachesTheTopmostColliderUnderThePointer) {
  auto* under = Cell("under", {0, 0, 0}, 0);
  auto* over = Cell("over", {0.3f, 0, 0}, 5);  // overlaps `under` on x 0..0.5
  auto* later = Cell("later", {-0.3f, 0, 0}, 0);  // same order as `under`, later in the hierarchy

  struct Case {
    Vec2 at;
    engine::GameObject* expected;
  };
  const Case cases[] = {
      {{360 + 0.1f * 128, 640}, over},    // all three overlap: highest sorting order wins
      {{360 - 0.6f * 128, 640}, later},   // only `later`
      {{360 - 0.1f * 128, 640}, over},    // under, later and over (over spans -0.2..0.8)
      {{360 - 0.7f * 128, 640}, later},   // later spans -0.8..0.2
      {{360, 640 + 0.6f * 128}, nullptr}, // below every box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at.x << "," << c.at.y);
    EXPECT_EQ(Input::HitTest(world, c.at), c.expected);
  }

  Click({360 + 0.1f * 128, 640});
  EXPECT_EQ(Taps(over), 1);
  EXPECT_EQ(Taps(under), 0);
  EXPECT_EQ(Taps(later), 0);
  Click({360 - 0.7f * 128, 640});
  EXPECT_EQ(Taps(later), 1);
  EXPECT_EQ(Taps(under), 0);
}

TEST_F(InputTest, CameraPositionAndSizeMoveTheWorldUnderThePointer) {
  auto* cell = Cell("cell", {2, 1, 0});
  auto* camera = engine::Camera::main();
  camera->gameObject()->transform.localPosition = {2, 1, -10};
  camera->orthographicSize = 10;  // 64 points to the unit
  EXPECT_EQ(Input::HitTest(world, {360, 640}), cell);
  EXPECT_EQ(Input::HitTest(world, {360 + 0.45f * 64, 640}), cell);
  EXPECT_EQ(Input::HitTest(world, {360 + 0.55f * 64, 640}), nullptr);
}

TEST_F(InputTest, TapOverAnInterfaceElementGoesToTheInterfaceNotTheWorld) {
  auto* cell = Cell("cell", {0, 0, 0});
  auto* panel = Element("panel", 300, 600, 120, 80);  // covers the screen centre
  auto* button = Element("button", 0, 0, 200, 100);
  int clicks = 0;
  button->AddComponent<engine::Button>()->onClick.Add(this, "count", [&] { ++clicks; });
  // The label on the button takes the hit and hands it to the button.
  auto* label = world.CreateObject("label", button);
  label->AddComponent<engine::Text>([](engine::Text& t) { t.text = "Play"; });

  Input::BeginFrame();
  Input::PointerMove(Input::kMouse, {360, 640});
  EXPECT_TRUE(Input::pointerOverUI());
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 0) << "the panel covers the cell";

  Click({100, 50});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Input::HitTest(world, {100, 50}), button);

  // With the panel gone the same point reaches the world again.
  panel->SetActive(false);
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 1);
  EXPECT_FALSE(Input::pointerOverUI());

  // An element that takes no hits does not shield the world.
  panel->SetActive(true);
  panel->GetComponent<engine::Image>()->raycastTarget = false;
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 2);
}

TEST_F(InputTest, ReleaseElsewhereOrASecondFingerIsNoTap) {
  auto* a = Cell("a", {0, 0, 0});
  auto* b = Cell("b", {2, 0, 0});
  Input::BeginFrame();
  Input::PointerDown(Input::kMouse, {360, 640});
  Input::PointerUp(Input::kMouse, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(a), 0);
  EXPECT_EQ(Taps(b), 0);

  // A pinch that starts on a cell taps nothing.
  Input::BeginFrame();
  Input::PointerDown(0, {360, 640});
  Input::PointerDown(1, {360 + 2 * 128, 640});
  Input::PointerUp(0, {360, 640});
  Input::PointerUp(1, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(a), 0);
  EXPECT_EQ(Taps(b), 0);

  // A destroyed target gets nothing.
  Input::BeginFrame();
  Input::PointerDown(0, {360, 640});
  world.Destroy(a);
  world.Step(1.0f / 60);
  Input::PointerUp(0, {360, 640});
  EXPECT_EQ(world.FindObject("a"), nullptr);

  // One finger down and up on the same cell is a tap.
  Input::BeginFrame();
  Input::PointerDown(3, {360 + 2 * 128, 640});
  Input::PointerUp(3, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(b), 1);
}

TEST_F(InputTest, TouchesCarryPhaseAndMovementPerFrame) {
  Input::BeginFrame();
  Input::PointerDown(0, {100, 100});
  Input::PointerDown(1, {300, 100});
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Began);

  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(1).phase, engine::TouchPhase::Stationary);
  Input::PointerMove(1, {310, 100});
  Input::PointerMove(1, {320, 104});
  EXPECT_EQ(Input::GetTouch(1).phase, engine::TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, (Vec2{20, 4}));
  EXPECT_EQ(Input::GetTouch(1).position, (Vec2{320, 104}));

  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, (Vec2{0, 0}));
  Input::PointerUp(0, {100, 100});
  EXPECT_EQ(Input::touchCount(), 2) << "an ended touch is seen for the frame it ends in";
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Ended);
  Input::BeginFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out of range reads as no touch";
}

// The desktop pinch looks to the game like two fingers moving apart.
TEST_F(InputTest, WheelPinchIsTwoTouchesWhoseSpreadChangesByTheAmount) {
  for (float amount : {60.0f, -45.0f}) {
    SCOPED_TRACE(amount);
    Input::BeginFrame();
    Input::Pinch({360, 640}, amount);
    ASSERT_EQ(Input::touchCount(), 2);
    auto a = Input::GetTouch(0), b = Input::GetTouch(1);
    auto dist = [](Vec2 p, Vec2 q) { return std::hypot(p.x - q.x, p.y - q.y); };
    float now = dist(a.position, b.position);
    float before = dist(a.position - a.deltaPosition, b.position - b.deltaPosition);
    EXPECT_NEAR(now - before, amount, 1e-3);
    EXPECT_NEAR((a.position.x + b.position.x) / 2, 360, 1e-3);
  }
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0) << "the pinch lasts one frame";
}

TEST_F(InputTest, BackKeyAndTypedTextLastOneFrame) {
  Input::BeginFrame();
  EXPECT_FALSE(Input::backKeyDown());
  Input::KeyDown(engine::Key::Back);
  Input::TextTyped("é");
  Input::TextTyped("a");
  EXPECT_TRUE(Input::backKeyDown());
  EXPECT_FALSE(Input::GetKeyDown(engine::Key::Return));
  EXPECT_EQ(Input::inputString(), "éa");

  // A component reading the key during its frames sees it in one of them.
  struct BackCounter : engine::Component {
    int seen = 0;
    void Update() override { seen += Input::backKeyDown(); }
  };
  auto* counter = world.CreateObject("handler")->AddComponent<BackCounter>();
  world.Step(1.0f / 60);
  EXPECT_EQ(counter->seen, 1);
  for (int frame = 0; frame < 3; ++frame) {
    Input::BeginFrame();
    world.Step(1.0f / 60);
  }
  EXPECT_EQ(counter->seen, 1);
  EXPECT_FALSE(Input::backKeyDown());
  EXPECT_EQ(Input::inputString(), "");
}

// Interface rectangles follow anchors, pivot, size and scale; the same list
// draws and takes hits, so these are the rectangles the player taps.
TEST_F(InputTest, InterfaceRectanglesFollowAnchorsPivotAndScale) {
  canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchored, size, scale;
    engine::ScreenRect expected;
  };
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {1, 1}, {310, 615, 100, 50}},
      {"top stretch", {0, 1}, {1, 1}, {0.5f, 1}, {0, -20}, {-40, 80}, {1, 1}, {20, 20, 680, 80}},
      {"bottom-right", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {200, 100}, {1, 1}, {510, 1170, 200, 100}},
      {"scaled about pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 100}, {2, 0.5f}, {360, 590, 200, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* o = world.CreateObject(c.name, canvas);
    o->transform.localScale = {c.scale.x, c.scale.y, 1};
    o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
      r.anchorMin = c.anchorMin;
      r.anchorMax = c.anchorMax;
      r.pivot = c.pivot;
      r.anchoredPosition = c.anchored;
      r.sizeDelta = c.size;
    });
    o->AddComponent<engine::Image>();
    engine::DrawList list;
    list.Build(world, {720, 1280});
    ASSERT_FALSE(list.items.empty());
    const auto& r = list.items.back().rect;
    EXPECT_NEAR(r.x, c.expected.x, 1e-3);
    EXPECT_NEAR(r.y, c.expected.y, 1e-3);
    EXPECT_NEAR(r.w, c.expected.w, 1e-3);
    EXPECT_NEAR(r.h, c.expected.h, 1e-3);
    o->SetActive(false);
  }
}

TEST_F(InputTest, DrawOrderIsWorldBySortingOrderThenCanvases) {
  auto* back = Cell("back", {0, 0, 0}, 2);
  auto* front = Cell("front", {0, 0, 0}, 7);
  auto* middle = Cell("middle", {0, 0, 0}, 3);
  auto* ui = Element("ui", 0, 0, 10, 10);
  engine::DrawList list;
  list.Build(world, {720, 1280});
  std::vector<engine::GameObject*> order;
  for (auto& item : list.items) order.push_back(item.object);
  EXPECT_EQ(order, (std::vector<engine::GameObject*>{back, middle, front, ui}));

  // A half turn about the vertical axis narrows the sprite; past it mirrors.
  front->transform.localEulerAngles.y = 60;
  middle->transform.localEulerAngles.y = 180;
  list.Build(world, {720, 1280});
  EXPECT_NEAR(list.items[2].rect.w, 64, 1e-3);
  EXPECT_FALSE(list.items[2].mirrored);
  EXPECT_TRUE(list.items[1].mirrored);
}

TEST(ParticleBurstTest, BurstSpreadsFadesAndEnds) {
  engine::ParticleBurst burst;
  burst.count = 16;
  auto early = engine::BurstParticles(burst, 0.05f);
  auto late = engine::BurstParticles(burst, burst.lifetime * 0.9f);
  ASSERT_EQ(early.size(), 16u);
  ASSERT_EQ(late.size(), 16u);
  float spreadEarly = 0, spreadLate = 0;
  for (size_t i = 0; i < early.size(); ++i) {
    spreadEarly += std::hypot(early[i].offset.x, early[i].offset.y);
    spreadLate += std::hypot(late[i].offset.x, late[i].offset.y);
  }
  EXPECT_GT(spreadLate, spreadEarly * 3);
  EXPECT_LT(late[0].color.a, early[0].color.a);
  EXPECT_TRUE(engine::BurstParticles(burst, burst.lifetime).empty());
  EXPECT_TRUE(engine::BurstParticles(burst, -0.1f).empty());
}

}  // namespace
