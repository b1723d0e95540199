#include "engine/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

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
// The whole fixture is the world; its input is the one under test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* camera = world.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>([](engine::Camera& c) { c.orthographicSize = 5; });
  }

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

  // The draw step of a frame: what it shows is what the next taps hit.
  void Draw(const engine::DrawList::SpriteSize& sizes = {}) {
    frame.Build(world, input.screenSize(), sizes);
    input.FrameShown(frame);
  }

  // A frame on screen, then a press and release at `p`.
  void Click(Vec2 p) {
    Draw();
    input.BeginFrame();
    input.PointerDown(Input::kMouse, p);
    input.PointerUp(Input::kMouse, p);
  }

  static int Taps(engine::GameObject* o) { return o->GetComponent<TapCounter>()->taps; }

  engine::World world;
  Input& input = world.input();
  engine::DrawList frame;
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
  Draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at.x << "," << c.at.y);
    EXPECT_EQ(input.HitTest(c.at), c.expected);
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
  Draw();
  EXPECT_EQ(input.HitTest({360, 640}), cell);
  EXPECT_EQ(input.HitTest({360 + 0.45f * 64, 640}), cell);
  EXPECT_EQ(input.HitTest({360 + 0.55f * 64, 640}), nullptr);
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

  Draw();
  input.BeginFrame();
  input.PointerMove(Input::kMouse, {360, 640});
  EXPECT_TRUE(input.pointerOverUI());
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 0) << "the panel covers the cell";

  Click({100, 50});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(input.HitTest({100, 50}), button);

  // With the panel gone the same point reaches the world again.
  panel->SetActive(false);
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 1);
  EXPECT_FALSE(input.pointerOverUI());

  // An element that takes no hits does not shield the world.
  panel->SetActive(true);
  panel->GetComponent<engine::Image>()->raycastTarget = false;
  Click({360, 640});
  EXPECT_EQ(Taps(cell), 2);
}

TEST_F(InputTest, ReleaseElsewhereOrASecondFingerIsNoTap) {
  auto* a = Cell("a", {0, 0, 0});
  auto* b = Cell("b", {2, 0, 0});
  Draw();
  input.BeginFrame();
  input.PointerDown(Input::kMouse, {360, 640});
  input.PointerUp(Input::kMouse, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(a), 0);
  EXPECT_EQ(Taps(b), 0);

  // A pinch that starts on a cell taps nothing.
  input.BeginFrame();
  input.PointerDown(0, {360, 640});
  input.PointerDown(1, {360 + 2 * 128, 640});
  input.PointerUp(0, {360, 640});
  input.PointerUp(1, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(a), 0);
  EXPECT_EQ(Taps(b), 0);

  // A destroyed target gets nothing.
  input.BeginFrame();
  input.PointerDown(0, {360, 640});
  world.Destroy(a);
  world.Step(1.0f / 60);
  input.PointerUp(0, {360, 640});
  EXPECT_EQ(world.FindObject("a"), nullptr);
  EXPECT_EQ(input.HitTest({360, 640}), nullptr) << "drawn, then destroyed: nothing to hit";

  // One finger down and up on the same cell is a tap.
  input.BeginFrame();
  input.PointerDown(3, {360 + 2 * 128, 640});
  input.PointerUp(3, {360 + 2 * 128, 640});
  EXPECT_EQ(Taps(b), 1);
}

TEST_F(InputTest, TouchesCarryPhaseAndMovementPerFrame) {
  input.BeginFrame();
  input.PointerDown(0, {100, 100});
  input.PointerDown(1, {300, 100});
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);

  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(1).phase, engine::TouchPhase::Stationary);
  input.PointerMove(1, {310, 100});
  input.PointerMove(1, {320, 104});
  EXPECT_EQ(input.GetTouch(1).phase, engine::TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(1).deltaPosition, (Vec2{20, 4}));
  EXPECT_EQ(input.GetTouch(1).position, (Vec2{320, 104}));

  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(1).deltaPosition, (Vec2{0, 0}));
  input.PointerUp(0, {100, 100});
  EXPECT_EQ(input.touchCount(), 2) << "an ended touch is seen for the frame it ends in";
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 1);
  EXPECT_EQ(input.GetTouch(5).fingerId, 0) << "out of range reads as no touch";
}

// The desktop pinch looks to the game like two fingers moving apart.
TEST_F(InputTest, WheelPinchIsTwoTouchesWhoseSpreadChangesByTheAmount) {
  for (float amount : {60.0f, -45.0f}) {
    SCOPED_TRACE(amount);
    input.BeginFrame();
    input.Pinch({360, 640}, amount);
    ASSERT_EQ(input.touchCount(), 2);
    auto a = input.GetTouch(0), b = input.GetTouch(1);
    auto dist = [](Vec2 p, Vec2 q) { return std::hypot(p.x - q.x, p.y - q.y); };
    float now = dist(a.position, b.position);
    float before = dist(a.position - a.deltaPosition, b.position - b.deltaPosition);
    EXPECT_NEAR(now - before, amount, 1e-3);
    EXPECT_NEAR((a.position.x + b.position.x) / 2, 360, 1e-3);
  }
  input.BeginFrame();
  EXPECT_EQ(input.touchCount(), 0) << "the pinch lasts one frame";
}

TEST_F(InputTest, BackKeyAndTypedTextLastOneFrame) {
  input.BeginFrame();
  EXPECT_FALSE(input.backKeyDown());
  input.KeyDown(engine::Key::Back);
  input.TextTyped("é");
  input.TextTyped("a");
  EXPECT_TRUE(input.backKeyDown());
  EXPECT_FALSE(input.GetKeyDown(engine::Key::Return));
  EXPECT_EQ(input.inputString(), "éa");

  // A component reading the key during its frames sees it in one of them.
  struct BackCounter : engine::Component {
    int seen = 0;
    void Update() override { seen += world().input().backKeyDown(); }
  };
  auto* counter = world.CreateObject("handler")->AddComponent<BackCounter>();
  world.Step(1.0f / 60);
  EXPECT_EQ(counter->seen, 1);
  for (int frame = 0; frame < 3; ++frame) {
    input.BeginFrame();
    world.Step(1.0f / 60);
  }
  EXPECT_EQ(counter->seen, 1);
  EXPECT_FALSE(input.backKeyDown());
  EXPECT_EQ(input.inputString(), "");
}

// A layer that claims the back key has it to itself until it goes: the
// others read no back key, and a newer claim takes it from an older one.
TEST_F(InputTest, AClaimedBackKeyBelongsToItsOwnerUntilTheOwnerGoes) {
  auto* ad = world.CreateObject("ad");
  auto* dialog = world.CreateObject("dialog");
  auto press = [&] {
    input.BeginFrame();
    input.KeyDown(engine::Key::Back);
  };
  press();
  input.ClaimBackKey(*ad);
  EXPECT_FALSE(input.backKeyDown());
  EXPECT_FALSE(input.GetKeyDown(engine::Key::Back));
  EXPECT_TRUE(input.BackKeyDownFor(*ad));
  EXPECT_FALSE(input.BackKeyDownFor(*dialog));

  input.ClaimBackKey(*dialog);
  EXPECT_FALSE(input.BackKeyDownFor(*ad)) << "the newest claim holds";
  EXPECT_TRUE(input.BackKeyDownFor(*dialog));

  world.Destroy(dialog);
  world.Step(1.0f / 60);
  EXPECT_TRUE(input.BackKeyDownFor(*ad)) << "back to the older claim once the newer owner has gone";
  world.Step(1.0f / 60);
  world.Destroy(ad);
  world.Step(1.0f / 60);
  press();
  EXPECT_TRUE(input.backKeyDown()) << "nobody claims it any more";

  input.BeginFrame();
  auto* other = world.CreateObject("other");
  input.ClaimBackKey(*other);
  EXPECT_FALSE(input.BackKeyDownFor(*other)) << "no press in this frame";
}

// A picture kept at its aspect ratio takes taps where it was drawn, not over
// the whole rectangle it was fitted in: a 400x100 picture in a 400x400
// rectangle is 100 points tall, and a tap 150 points below its centre reaches
// the cell behind it.
TEST_F(InputTest, TapsHitPicturesAtTheShapeTheyWereDrawn) {
  auto* cell = Cell("cell", {0, 0, 0});
  cell->transform.localScale = {4, 4, 1};  // 512 points square behind the picture
  auto* picture = Element("picture", 160, 440, 400, 400);  // centred on (360, 640)
  picture->AddComponent<TapCounter>();
  auto* image = picture->GetComponent<engine::Image>();
  image->sprite = std::make_shared<engine::Sprite>(engine::Sprite{"wide", "wide.png"});
  engine::DrawList::SpriteSize platformSizes = [](const engine::Sprite&, Vec2& px) {
    px = {400, 100};
    return true;
  };

  struct Case {
    const char* name;
    bool preserveAspect;
    bool platformKnowsTheSize;
    float below;  // points below the centre
    bool hitsPicture;
  };
  const Case cases[] = {
      {"kept, centre", true, true, 0, true},
      {"kept, inside its 100 points", true, true, 40, true},
      {"kept, 150 points off", true, true, 150, false},
      {"kept, 150 points above", true, true, -150, false},
      {"stretched, 150 points off", false, true, 150, true},
      {"kept, size unknown: fills its rectangle", true, false, 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image->preserveAspect = c.preserveAspect;
    Draw(c.platformKnowsTheSize ? platformSizes : engine::DrawList::SpriteSize{});
    Vec2 at{360, 640 + c.below};
    EXPECT_EQ(input.HitTest(at), c.hitsPicture ? picture : cell);
    int pictureTaps = Taps(picture), cellTaps = Taps(cell);
    input.BeginFrame();
    input.PointerDown(Input::kMouse, at);
    input.PointerUp(Input::kMouse, at);
    EXPECT_EQ(Taps(picture) - pictureTaps, c.hitsPicture ? 1 : 0);
    EXPECT_EQ(Taps(cell) - cellTaps, c.hitsPicture ? 0 : 1);
  }
}

// Hits come from the frame the player saw: changes to the world show in the
// hits once they are drawn, a pointer move lays nothing out, and what was
// switched off or destroyed since the draw takes no hits.
TEST_F(InputTest, TapsHitTheFrameOnScreenUntilTheNextDraw) {
  auto* button = Element("button", 0, 0, 200, 100);
  Draw();
  // Moved after the draw: still hit where the player sees it.
  button->GetComponent<engine::RectTransform>()->anchoredPosition = {400, -600};
  EXPECT_EQ(input.HitTest({100, 50}), button);
  EXPECT_EQ(input.HitTest({500, 650}), nullptr);
  Draw();
  EXPECT_EQ(input.HitTest({100, 50}), nullptr);
  EXPECT_EQ(input.HitTest({500, 650}), button);

  // A panel added under a resting mouse counts once it is on screen.
  auto* panel = Element("panel", 0, 1000, 720, 280);
  input.BeginFrame();
  input.PointerMove(Input::kMouse, {360, 1100});
  EXPECT_FALSE(input.pointerOverUI());
  Draw();
  EXPECT_TRUE(input.pointerOverUI());
  EXPECT_EQ(input.HitTest({360, 1100}), panel);

  // Switched off in this frame (a tap that closes it): taps pass through.
  panel->SetActive(false);
  EXPECT_FALSE(input.pointerOverUI());
  EXPECT_EQ(input.HitTest({360, 1100}), nullptr);
  panel->SetActive(true);
  // Destroyed and freed since the draw: no hit and nothing read from it.
  world.Destroy(panel);
  world.Step(1.0f / 60);
  ASSERT_EQ(world.FindObject("panel"), nullptr);
  EXPECT_EQ(input.HitTest({360, 1100}), nullptr);
  EXPECT_FALSE(input.pointerOverUI());
}

// Each world has its own input: nothing carries over to the next fixture.
// What the keyboard's focus may move to: the buttons and toggles a tap at
// their middle reaches in the frame on screen.
TEST_F(InputTest, ReachableButtonsAreThoseATapAtTheirMiddleReaches) {
  auto* open = Element("open", 0, 0, 200, 100);
  open->AddComponent<engine::Button>();
  auto* toggle = Element("toggle", 300, 0, 200, 100);
  toggle->AddComponent<engine::Toggle>();
  auto* covered = Element("covered", 0, 600, 200, 100);
  covered->AddComponent<engine::Button>();
  auto* offScreen = Element("offScreen", 0, 1300, 200, 100);  // a bar slid below the screen
  offScreen->AddComponent<engine::Button>();
  auto* hidden = Element("hidden", 0, 300, 200, 100);
  hidden->AddComponent<engine::Button>();
  auto* decoration = Element("decoration", 300, 300, 200, 100);  // no button
  Element("panel", 0, 550, 720, 200);  // drawn last, over "covered"
  (void)decoration;
  Draw();
  hidden->SetActive(false);  // switched off after it was drawn
  std::vector<std::string> names;
  for (const auto& r : input.ReachableButtons()) names.push_back(r.object->name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"open", "toggle"}));
  for (const auto& r : input.ReachableButtons()) {
    if (r.object == open) {
      EXPECT_EQ(r.rect.center().x, 100.0f) << "with where it was drawn";
    }
  }
}

TEST(InputOwnership, EachWorldHasItsOwnInput) {
  engine::World first;
  first.input().KeyDown(engine::Key::Back);
  first.input().PointerDown(0, {10, 10});
  engine::World second;
  EXPECT_TRUE(first.input().backKeyDown());
  EXPECT_FALSE(second.input().backKeyDown());
  EXPECT_EQ(second.input().touchCount(), 0);
  EXPECT_NE(&first.input(), &second.input());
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
