#include "kelvash/game/game_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"
#include "support/play_fixture.h"

namespace {

constexpr const char* kPack = R"({"locale": "en", "levels": [{"level": 1, "image": "p1.svg",
  "gridSize": {"x": 3, "y": 1},
  "words": [{"word": "CAT", "letters": "CAT", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]}]})";

// One frame short of and one frame past the 1-second fade (60 Hz frames).
constexpr int kBeforeFade = 57;
constexpr int kAfterFade = 63;

// How the curtain looked when its scene went: switched on or not, and its alpha.
struct CurtainAtChange {
  int changes = 0;
  bool active = false;
  float alpha = -1;
};
CurtainAtChange g_atChange;

class CurtainProbe : public engine::Component {
 public:
  void OnDestroy() override {
    ++g_atChange.changes;
    g_atChange.active = gameObject()->activeSelf();
    auto* image = gameObject()->GetComponent<engine::Image>();
    g_atChange.alpha = image ? image->color.a : -1;
  }
};

// A scene of a canvas with a curtain image and the loader that drives it.
void BuildCurtainScene(engine::World& w, bool gameScene, bool curtainActive, float curtainAlpha) {
  auto* canvas = w.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* slider = w.CreateObject("Slider", canvas);
  auto* rect = slider->AddComponent<engine::RectTransform>();
  // Before the image, which it reads when the scene goes.
  slider->AddComponent<CurtainProbe>();
  slider->AddComponent<engine::Image>([&](engine::Image& i) { i.color = {0, 0, 0, curtainAlpha}; });
  slider->SetActive(curtainActive);
  w.CreateObject("GameLoader", canvas)->AddComponent<GameLoader>([&](GameLoader& l) {
    l.Slider = rect->RefTo<engine::RectTransform>();
    l.gameScene = gameScene;
  });
}

class GameLoaderTest : public test::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    g_atChange = {};
    services::SetAnalytics(analytics);
    WritePack(kPack);
    // The first scene keeps its curtain as authored: off.
    StartUp([](engine::World& w) { BuildCurtainScene(w, false, false, 0); });
    // Later loads of either scene lift their curtain (the managers survive).
    world.RegisterScene("MainMenu", [](engine::World& w) { BuildCurtainScene(w, true, false, 0); });
    world.RegisterScene("Game", [](engine::World& w) { BuildCurtainScene(w, true, false, 0); });
  }
  void TearDown() override { services::SetAnalytics(nullptr); }

  GameLoader* loader() { return world.FindObjectOfType<GameLoader>(); }
  engine::GameObject* curtain() {
    auto* slider = loader() ? loader()->Slider.get() : nullptr;
    if (!slider) ADD_FAILURE() << "no curtain in " << scene();
    return slider ? slider->gameObject() : nullptr;
  }
  float alpha() { return curtain()->GetComponent<engine::Image>()->color.a; }
  std::string scene() { return world.activeScene()->name(); }

  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
};

struct CurtainCase {
  const char* name;
  const char* from;  // scene the transition starts in
  std::function<void(GameLoader&)> start;
  const char* to;  // scene after the fade; the same scene when nothing changes
  bool levelStart;
};

void PrintTo(const CurtainCase& c, std::ostream* os) { *os << c.name; }

class Curtain : public GameLoaderTest, public ::testing::WithParamInterface<CurtainCase> {};

TEST_P(Curtain, FadesInForOneSecondThenChangesSceneAndLiftsInTheNewOne) {
  const auto& c = GetParam();
  if (scene() != c.from) {
    world.LoadScene(c.from);
    Seconds(1.5f);
  }
  ASSERT_EQ(scene(), c.from);
  analytics->Clear();

  c.start(*loader());
  EXPECT_TRUE(curtain()->activeSelf()) << "switched on at once";
  EXPECT_FLOAT_EQ(alpha(), 0) << "the fade starts from transparent";
  Frames(30);
  EXPECT_NEAR(alpha(), 0.5f, 0.02f) << "in-out sine is half way at half time";
  int frames = 30;
  while (frames < kAfterFade && scene() == c.from) {
    EXPECT_TRUE(analytics->EventNames().empty()) << "nothing happens before the curtain is down";
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(scene(), c.to);
  EXPECT_EQ(analytics->EventNames(), c.levelStart ? std::vector<std::string>{"level_start"}
                                                  : std::vector<std::string>{});
  if (std::string(c.to) == c.from) {
    // An action no one knows leaves the curtain down over the same scene.
    Seconds(2);
    EXPECT_EQ(scene(), c.from);
    EXPECT_TRUE(curtain()->activeSelf());
    EXPECT_FLOAT_EQ(alpha(), 1);
    return;
  }
  EXPECT_GE(frames, kBeforeFade) << "the scene changed before the fade was over";
  // The new scene is covered from its first frame and lifts its own curtain
  // over one second.
  EXPECT_TRUE(curtain()->activeSelf());
  EXPECT_FLOAT_EQ(alpha(), 1);
  Frames(30);
  EXPECT_NEAR(alpha(), 0.5f, 0.03f) << "half way, give or take the frame the lift starts in";
  Frames(kBeforeFade - 30);
  EXPECT_TRUE(curtain()->activeSelf());
  Frames(kAfterFade - kBeforeFade);
  EXPECT_FALSE(curtain()->activeSelf()) << "switched off once lifted";
  EXPECT_NEAR(alpha(), 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, Curtain,
    ::testing::Values(CurtainCase{"PlayFromMenu", "MainMenu", [](GameLoader& l) { l.PlayGame(); }, "Game", true},
                      CurtainCase{"HomeFromGame", "Game", [](GameLoader& l) { l.ToMainMenu(); }, "MainMenu", false},
                      CurtainCase{"GameAction", "MainMenu", [](GameLoader& l) { l.StartAnimation("game"); }, "Game",
                                  true},
                      CurtainCase{"UnknownAction", "Game", [](GameLoader& l) { l.StartAnimation("shop"); }, "Game",
                                  false},
                      CurtainCase{"ActionsAreCaseSensitive", "MainMenu",
                                  [](GameLoader& l) { l.StartAnimation("Home"); }, "MainMenu", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameLoaderTest, ASceneThatIsNotAGameSceneKeepsItsCurtainAsAuthored) {
  world.RegisterScene("Game", [](engine::World& w) { BuildCurtainScene(w, false, true, 0.7f); });
  world.LoadScene("Game");
  Seconds(2);
  ASSERT_EQ(scene(), "Game");
  EXPECT_TRUE(curtain()->activeSelf());
  EXPECT_FLOAT_EQ(alpha(), 0.7f);
}

TEST_F(GameLoaderTest, ASecondTransitionDuringAFadeChangesSceneOnce) {
  analytics->Clear();
  int loads = 0;
  auto counting = world.sceneLoaded.Connect([&](const std::string&) { ++loads; });
  loader()->PlayGame();
  Frames(30);
  loader()->PlayGame();
  Frames(kAfterFade - 30);
  EXPECT_EQ(scene(), "Game");
  EXPECT_EQ(loads, 1);
  // The second fade went with the old scene's curtain: no second change, no
  // second level start.
  Seconds(2);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(analytics->EventNames(), std::vector<std::string>{"level_start"});
  counting.Disconnect();
}

// A transition asked for while a curtain moves: the curtain never drops or
// switches off on the way, it is fully down when the scene changes, and the
// scene changes once.
struct OverlapCase {
  const char* name;
  const char* from;                         // the scene, just loaded: its curtain lifts
  std::function<void(GameLoader&)> first;   // once lifted; none: the second comes during the lift
  int after;                                // frames from the first (or the load) to the second
  std::function<void(GameLoader&)> second;
  const char* to;
  int levelStarts;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class Overlap : public GameLoaderTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Overlap, TheCurtainIsFullyDownBeforeTheSceneChanges) {
  const auto& c = GetParam();
  world.LoadScene(c.from);
  Frames(1);
  ASSERT_EQ(scene(), c.from);
  if (c.first) {
    Seconds(1.5f);  // lifted
    c.first(*loader());
  }
  g_atChange = {};
  analytics->Clear();
  Frames(c.after);
  ASSERT_EQ(scene(), c.from);
  ASSERT_TRUE(curtain()->activeSelf());
  const float before = alpha();
  ASSERT_GT(before, 0.05f);
  ASSERT_LT(before, 0.95f) << "the second call comes while the curtain moves";

  c.second(*loader());
  EXPECT_TRUE(curtain()->activeSelf());
  EXPECT_FLOAT_EQ(alpha(), before) << "on from where the curtain is";
  float last = before;
  int frames = 0;
  while (g_atChange.changes == 0 && frames < 120) {
    Frames(1);
    ++frames;
    if (g_atChange.changes > 0) break;
    EXPECT_TRUE(curtain()->activeSelf()) << "frame " << frames;
    EXPECT_GE(alpha(), last - 1e-6f) << "the curtain never drops on its way down, frame " << frames;
    last = alpha();
  }
  ASSERT_EQ(scene(), c.to);
  EXPECT_LE(frames, 61) << "no slower than a whole fade";
  EXPECT_EQ(g_atChange.changes, 1);
  EXPECT_TRUE(g_atChange.active) << "the curtain was on when the scene went";
  EXPECT_FLOAT_EQ(g_atChange.alpha, 1) << "and fully down";
  // One change: the new scene lifts its curtain and stays.
  Seconds(2);
  EXPECT_EQ(scene(), c.to);
  EXPECT_EQ(g_atChange.changes, 1);
  EXPECT_FALSE(curtain()->activeSelf());
  EXPECT_EQ(analytics->EventNames(), std::vector<std::string>(c.levelStarts, "level_start"));
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, Overlap,
    ::testing::Values(
        OverlapCase{"HomeWhileTheGameCurtainLifts", "Game", nullptr, 18, [](GameLoader& l) { l.ToMainMenu(); },
                    "MainMenu", 0},
        OverlapCase{"PlayWhileTheMenuCurtainLifts", "MainMenu", nullptr, 40, [](GameLoader& l) { l.PlayGame(); },
                    "Game", 1},
        OverlapCase{"PlayAgainWhileTheCurtainFalls", "MainMenu", [](GameLoader& l) { l.PlayGame(); }, 30,
                    [](GameLoader& l) { l.PlayGame(); }, "Game", 1},
        OverlapCase{"HomeWhilePlayLowersTheCurtain", "Game", [](GameLoader& l) { l.PlayGame(); }, 45,
                    [](GameLoader& l) { l.ToMainMenu(); }, "Game", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameLoaderTest, ACurtainLeftDownByAnUnknownActionStaysDownForTheNextTransition) {
  world.LoadScene("Game");
  Seconds(1.5f);
  loader()->StartAnimation("shop");
  Seconds(1.5f);
  ASSERT_FLOAT_EQ(alpha(), 1);
  loader()->ToMainMenu();
  EXPECT_FLOAT_EQ(alpha(), 1) << "not back to transparent";
  Frames(2);
  EXPECT_EQ(scene(), "MainMenu");
  EXPECT_FLOAT_EQ(g_atChange.alpha, 1);
}

}  // namespace
