/*
 * Drives tweens on the objects of a small world and checks the values they write, the frame they
 * end on and the callbacks they run. A tween is created on an object, adjusted through the
 * returned handle and advanced by the world's steps; its completion runs after the pass that
 * advanced the tweens of that frame. Tables of cases feed the parameterised tests, while single
 * situations have tests of their own. Many callbacks write to locals by reference, so those locals
 * have to outlive the steps that may call them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

using engine::Ease;
using engine::Vec3;

struct TimingCase {
  const char* name;
  float delay;
  // 0 repeats without end; n above 0 is n trips out and back, so 2 gives four legs.
  int pingPong;  // -1: none
  // Expected local x after each 0.25 s frame, for a linear 0 -> 1 over 0.5 s.
  std::vector<float> xs;
  int completeAtFrame;  // 1-based, 0: not within the frames
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class TweenTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TweenTiming, FollowsDelayAndLoops) {
  const auto& c = GetParam();
  engine::World world;
  auto* o = world.CreateObject("o");
  int started = 0, completedAt = 0, frame = 0;
  auto t = engine::tween::MoveLocalX(o, 1, 0.5f).SetDelay(c.delay).OnStart([&] { ++started; }).OnComplete([&] {
    completedAt = frame;
  });
  if (c.pingPong >= 0) t.SetLoopPingPong(c.pingPong);
  for (float expected : c.xs) {
    // Raised before the step, so that a completion inside the step records the 1-based number of
    // its frame.
    ++frame;
    world.Step(0.25f);
    EXPECT_NEAR(o->transform.localPosition.x, expected, 1e-5) << c.name << " frame " << frame;
  }
  EXPECT_EQ(completedAt, c.completeAtFrame) << c.name;
  EXPECT_EQ(started, 1) << c.name;
  EXPECT_EQ(engine::tween::IsTweening(o), c.completeAtFrame == 0) << c.name;
}

// The delayed case waits out two frames of 0.25 s at 0, then moves in frames 3 and 4. The endless
// row has completeAtFrame 0 and is expected to be still tweening at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenTiming,
    ::testing::Values(TimingCase{"plain", 0, -1, {0.5f, 1, 1}, 2},
                      TimingCase{"delayed", 0.5f, -1, {0, 0, 0.5f, 1, 1}, 4},
                      // Out and back twice: four legs of 0.5 s.
                      TimingCase{"pingpong2", 0, 2, {0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0}, 8},
                      TimingCase{"pingpong-forever", 0, 0, {0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f}, 0}),
    [](const auto& info) {
      // Googletest accepts only letters, digits and underscores here, so "pingpong-forever"
      // becomes pingpong_forever.
      std::string n = info.param.name;
      for (auto& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(Tween, EasingShapesTheProgress) {
  engine::World world;
  auto* o = world.CreateObject("o");
  // The quartic ease in and out gives 8 * 0.25^4 = 0.03125 at a quarter, and by symmetry 1 -
  // 0.03125 = 0.96875 at three quarters.
  engine::tween::MoveLocalY(o, 1, 1).SetEase(Ease::InOutQuart);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.03125f, 1e-5);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.5f, 1e-5);
  world.Step(0.25f);
  EXPECT_NEAR(o->transform.localPosition.y, 0.96875f, 1e-5);
}

TEST(Tween, MovesInWorldSpaceUnderAScaledParent) {
  engine::World world;
  auto* parent = world.CreateObject("p");
  parent->transform.localPosition = {10, 0, 0};
  parent->transform.localScale = {2, 2, 1};
  auto* o = world.CreateObject("o", parent);
  // The target is a world position. Under a parent at x 10 with scale 2 the local result is (14 -
  // 10) / 2 = 2, and 4 / 2 = 2 for y.
  engine::tween::Move(o, Vec3{14, 4, 0}, 0.1f);
  world.Step(0.1f);
  EXPECT_EQ(o->position(), (Vec3{14, 4, 0}));
  EXPECT_EQ(o->transform.localPosition, (Vec3{2, 2, 0}));
}

TEST(Tween, FadesOnlyTheObjectsOwnGraphic) {
  engine::World world;
  auto* o = world.CreateObject("o");
  auto* child = world.CreateObject("c", o);
  auto* own = o->AddComponent<engine::Image>();
  auto* childImage = child->AddComponent<engine::Image>();
  engine::tween::Alpha(o, 0, 0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(own->color.a, 0.5f, 1e-5);
  world.Step(0.1f);
  EXPECT_NEAR(own->color.a, 0, 1e-5);
  EXPECT_EQ(childImage->color.a, 1);
}

TEST(Tween, ScaleRotateAndAnchoredY) {
  engine::World world;
  auto* o = world.CreateObject("o");
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->anchoredPosition = {5, -100};
  // Three tweens of different values run side by side on one object. Halfway, the scale is at 1.5
  // between 1 and 2, the turn at 90 of 180 degrees, and the anchored y at 0 between -100 and 100,
  // with x untouched.
  engine::tween::Scale(o, Vec3{2, 2, 2}, 0.2f);
  engine::tween::RotateAround(o, Vec3{0, 1, 0}, 180, 0.2f);
  engine::tween::MoveAnchoredY(rect, 100, 0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(o->transform.localScale.x, 1.5f, 1e-5);
  EXPECT_NEAR(o->transform.localEulerAngles.y, 90, 1e-4);
  EXPECT_NEAR(rect->anchoredPosition.y, 0, 1e-4);
  EXPECT_EQ(rect->anchoredPosition.x, 5);
  world.Step(0.1f);
  EXPECT_FALSE(engine::tween::IsTweening(o));
  EXPECT_NEAR(o->transform.localEulerAngles.y, 180, 1e-4);
}

TEST(Tween, OvershootOfOutBackIsVisible) {
  engine::World world;
  auto* o = world.CreateObject("o");
  engine::tween::MoveLocalX(o, 1, 1).SetEase(Ease::OutBack);
  float peak = 0;
  for (int i = 0; i < 10; ++i) {
    world.Step(0.1f);
    // The overshoot lies before the end, where the value settles at 1, so the highest value has to
    // be gathered frame by frame.
    peak = std::max(peak, o->transform.localPosition.x);
  }
  EXPECT_GT(peak, 1.05f);
  EXPECT_NEAR(o->transform.localPosition.x, 1, 1e-5);
}

TEST(Tween, DestroyingTheObjectEndsItsTweensWithoutCompletion) {
  engine::World world;
  auto* o = world.CreateObject("o");
  bool completed = false;
  engine::tween::MoveLocalX(o, 1, 1).OnComplete([&] { completed = true; });
  world.Destroy(o);
  world.RunFrames(100, 0.1f);
  EXPECT_FALSE(completed);
  EXPECT_EQ(world.tweens().size(), 0u);
}

TEST(Tween, CompletionMayStartTheNextTween) {
  engine::World world;
  auto* o = world.CreateObject("o");
  // Captures the pointer by value. The tween made here already counts as running when the step
  // returns, and needs only the next 0.1 s step to get back to 0.
  engine::tween::MoveLocalX(o, 1, 0.1f).OnComplete([o] { engine::tween::MoveLocalX(o, 0, 0.1f); });
  world.Step(0.1f);
  EXPECT_TRUE(engine::tween::IsTweening(o));
  world.Step(0.1f);
  EXPECT_NEAR(o->transform.localPosition.x, 0, 1e-5);
}

// --- One timing rule wherever a tween is made ---

enum class MadeIn { BetweenFrames, Tap, Start, Update, Routine, DelayedCall, Completion };
// The first two last one second in total; the chain lasts 1.2 s, its second tween being made in
// the completion of the first.
enum class Shape { OneSecond, HalfDelayThenHalf, ChainOfTwo };

// A chain rounds each link up to whole frames instead of carrying the remainder over, so its count
// is twice that of one 0.6 s tween: 18 + 18 = 36 at 30 frames a second, 87 + 87 = 174 at 144.
struct FrameRate {
  const char* name;
  float dt;
  // Frames from the frame count when the tween is made to its (last)
  // completion, for each shape.
  int oneSecond, halfDelayThenHalf, chainOfTwo;
};

// Makes its tween at the chosen point of the frame (or when the test says so).
class Maker : public engine::Component {
 public:
  // Set by the test after AddComponent, as make is, so the test relies on Start running later than
  // that call.
  MadeIn where = MadeIn::Start;
  std::function<void()> make;

  // Handles the creation points that begin at Start; Update and OnTap cover theirs, and for
  // BetweenFrames the test calls Make itself.
  void Start() override {
    switch (where) {
      case MadeIn::Start: Make(); break;
      case MadeIn::Routine: StartCoroutine(MakeNextFrame()); break;
      case MadeIn::DelayedCall: Invoke([this] { Make(); }, 0.1f); break;
      // Uses z of the maker's own object, so this helper tween does not touch the x of the target
      // under test.
      case MadeIn::Completion: engine::tween::MoveLocalZ(gameObject(), 1, 0.1f).OnComplete([this] { Make(); }); break;
      default: break;
    }
  }
  void Update() override {
    if (where == MadeIn::Update) Make();
  }
  void OnTap() override {
    if (where == MadeIn::Tap) Make();
  }
  void Make() {
    // Marks the tween as made before calling make, so Update, which comes round again with later
    // frames, creates only one.
    if (!std::exchange(made_, true)) make();
  }

 private:
  engine::Routine MakeNextFrame() {
    co_await engine::NextFrame{};
    Make();
  }
  bool made_ = false;
};

using TimingRuleParam = std::tuple<FrameRate, MadeIn, Shape>;
class TweenTimingRule : public ::testing::TestWithParam<TimingRuleParam> {};

// Measures from the frame in which make ran to the frame of the completion, so the same count must
// come out wherever the tween was made.
TEST_P(TweenTimingRule, EndsAsManyFramesAfterItIsMadeWhereverThatIs) {
  const FrameRate rate = std::get<0>(GetParam());
  const MadeIn where = std::get<1>(GetParam());
  const Shape shape = std::get<2>(GetParam());
  engine::World world;
  auto* target = world.CreateObject("target");
  auto* maker = world.CreateObject("maker")->AddComponent<Maker>();
  maker->where = where;
  std::uint64_t madeAt = 0, doneAt = 0;
  auto done = [&] { doneAt = world.time().frameCount; };
  maker->make = [&] {
    madeAt = world.time().frameCount;
    switch (shape) {
      case Shape::OneSecond: engine::tween::MoveLocalX(target, 1, 1.0f).OnComplete(done); break;
      case Shape::HalfDelayThenHalf: engine::tween::MoveLocalX(target, 1, 0.5f).SetDelay(0.5f).OnComplete(done); break;
      case Shape::ChainOfTwo:
        engine::tween::MoveLocalX(target, 1, 0.6f).OnComplete([&] {
          // The references go to locals of the test body, not of make, so they are still valid
          // when this completion runs frames later.
          engine::tween::MoveLocalX(target, 0, 0.6f).OnComplete(done);
        });
        break;
    }
  };
  // Lets Start, Update and the routine happen. The delayed call of 0.1 s may come later at high
  // frame rates (about 15 frames at 144 a second), within RunUntil below.
  world.RunFrames(3, rate.dt);
  if (where == MadeIn::BetweenFrames) maker->Make();
  if (where == MadeIn::Tap) world.Tap(maker->gameObject());
  // Stops the test on failure: with doneAt still 0 the unsigned difference below would wrap round.
  // 2000 frames is far above the longest case, 174 plus the wait for the delayed call.
  ASSERT_TRUE(world.RunUntil([&] { return doneAt != 0; }, rate.dt, 2000));
  const int expected = shape == Shape::OneSecond           ? rate.oneSecond
                       : shape == Shape::HalfDelayThenHalf ? rate.halfDelayThenHalf
                                                           : rate.chainOfTwo;
  EXPECT_EQ(doneAt - madeAt, static_cast<std::uint64_t>(expected));
  EXPECT_NEAR(target->transform.localPosition.x, shape == Shape::ChainOfTwo ? 0 : 1, 1e-6);
}

// Indexes the names by enum value, so both arrays must keep the order of their enums. One
// resulting name is fps30_Tap_ChainOfTwo.
std::string TimingRuleName(const ::testing::TestParamInfo<TimingRuleParam>& info) {
  static const char* kWhere[] = {"BetweenFrames", "Tap", "Start", "Update", "Routine", "DelayedCall", "Completion"};
  static const char* kShape[] = {"OneSecond", "HalfDelayThenHalf", "ChainOfTwo"};
  return std::string(std::get<0>(info.param).name) + "_" + kWhere[static_cast<int>(std::get<1>(info.param))] + "_" +
         kShape[static_cast<int>(std::get<2>(info.param))];
}

// Combine crosses 4 rates, 7 creation points and 3 shapes into 84 cases. These steps are not exact
// in binary, so rounding in their sum must not cost an extra frame: 30 steps of 1/30 s have to end
// a 1 s tween.
INSTANTIATE_TEST_SUITE_P(
    FrameRatesAndCreationPoints, TweenTimingRule,
    ::testing::Combine(::testing::Values(FrameRate{"fps30", 1.0f / 30, 30, 30, 36},
                                         FrameRate{"fps60", 1.0f / 60, 60, 60, 72},
                                         // 0.6 s is 86.4 frames: each link ends on the 87th.
                                         FrameRate{"fps144", 1.0f / 144, 144, 144, 174},
                                         // 1 s needs 7 frames of 0.15 s (1.05 s); 0.6 s exactly 4.
                                         FrameRate{"frames150ms", 0.15f, 7, 7, 8}),
                       ::testing::Values(MadeIn::BetweenFrames, MadeIn::Tap, MadeIn::Start, MadeIn::Update,
                                         MadeIn::Routine, MadeIn::DelayedCall, MadeIn::Completion),
                       ::testing::Values(Shape::OneSecond, Shape::HalfDelayThenHalf, Shape::ChainOfTwo)),
    TimingRuleName);

TEST(Tween, EndlessPingPongKeepsItsPhaseForMinutes) {
  engine::World world;
  auto* o = world.CreateObject("o");
  engine::tween::MoveLocalX(o, 1, 0.5f).SetLoopPingPong(0);
  world.RunFrames(72000, 1.0f / 144);  // 500 s: 1,000 legs, back at the start
  // Since x covers 2 units a second, the tolerance of 1e-3 allows 0.5 ms of drift over the 500 s.
  EXPECT_NEAR(o->transform.localPosition.x, 0, 1e-3);
  world.RunFrames(72, 1.0f / 144);  // half a second more: out again
  EXPECT_NEAR(o->transform.localPosition.x, 1, 1e-3);
}

// --- Completions run after the whole pass ---

struct SameFrameCase {
  const char* name;
  float laterDuration;  // of a tween made after the one whose completion looks
  bool laterTweening;   // as that completion sees it
  float laterX;
};
void PrintTo(const SameFrameCase& c, std::ostream* os) { *os << c.name; }

class TweenCompletionOrder : public ::testing::TestWithParam<SameFrameCase> {};

TEST_P(TweenCompletionOrder, ACompletionSeesEveryTweenOfItsFrameAdvanced) {
  const auto& c = GetParam();
  engine::World world;
  auto* a = world.CreateObject("a");
  auto* b = world.CreateObject("b");
  // Begins as the opposite of what is expected, and sawX outside 0 to 1, so a completion that did
  // not run fails the test.
  bool sawTweening = !c.laterTweening;
  float sawX = -1;
  std::vector<std::string> order;
  engine::tween::MoveLocalX(a, 1, 0.1f).OnComplete([&] {
    sawTweening = engine::tween::IsTweening(b);
    sawX = b->transform.localPosition.x;
    order.push_back("a");
  });
  engine::tween::MoveLocalX(b, 1, c.laterDuration).OnComplete([&] { order.push_back("b"); });
  world.Step(0.1f);
  EXPECT_EQ(sawTweening, c.laterTweening);
  EXPECT_NEAR(sawX, c.laterX, 1e-5);
  world.RunFrames(2, 0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

// In the first row b has ended in the same pass, so it stands at 1 and no longer counts as
// tweening, though its own completion comes after a's. In the second it is halfway through 0.2 s,
// at 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, TweenCompletionOrder,
                         ::testing::Values(SameFrameCase{"later_one_ends_in_the_same_frame", 0.1f, false, 1},
                                           SameFrameCase{"later_one_runs_on", 0.2f, true, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TweenCompletionOrder, ACompletionThatUnloadsTheSceneDropsTheCompletionsOfItsObjects) {
  engine::World world;
  world.RegisterScene("A", [](engine::World& w) { w.CreateObject("cell"); });
  world.RegisterScene("B", [](engine::World&) {});
  world.LoadSceneNow("A");
  auto* keeper = world.CreateObject("keeper");
  world.DontDestroyOnLoad(keeper);
  auto* cell = world.FindObject("cell");
  bool cellCompleted = false;
  // Both tweens end in the same step and this completion runs first. Loading B at once destroys
  // the cell while its completion is still waiting its turn, and that one must be dropped.
  engine::tween::MoveLocalX(keeper, 1, 0.1f).OnComplete([&] { world.LoadSceneNow("B"); });
  engine::tween::MoveLocalX(cell, 1, 0.1f).OnComplete([&] { cellCompleted = true; });
  world.Step(0.1f);
  EXPECT_EQ(world.FindObject("cell"), nullptr);
  EXPECT_FALSE(cellCompleted);
  EXPECT_EQ(world.tweens().size(), 0u);
}

// --- A failing callback does not escape the frame ---

struct ThrowingCallbackCase {
  const char* name;
  bool inStart;  // else in the completion
  const char* line;
};
void PrintTo(const ThrowingCallbackCase& c, std::ostream* os) { *os << c.name; }

class TweenThrowingCallback : public ::testing::TestWithParam<ThrowingCallbackCase> {};

TEST_P(TweenThrowingCallback, IsLoggedAndTheFrameStillEnds) {
  const auto& c = GetParam();
  engine::LogCapture log;
  engine::World world;
  world.RegisterScene("Menu", [](engine::World& w) { w.CreateObject("menu"); });
  world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("game"); });
  world.LoadSceneNow("Menu");
  auto* o = world.CreateObject("o");
  auto* doomed = world.CreateObject("doomed");
  // Keeps the memory of the object past its destruction, so that IsDestroyed can still be asked.
  auto keepDoomed = doomed->shared_from_this();
  auto* other = world.CreateObject("other");
  // Game replaces Menu within the step; without this, other would go with the old scene before its
  // position is read.
  world.DontDestroyOnLoad(other);

  auto boom = [] { throw std::runtime_error("boom"); };
  auto t = engine::tween::MoveLocalX(o, 1, 0.1f);
  if (c.inStart)
    t.OnStart(boom);
  else
    t.OnComplete(boom);
  engine::tween::MoveLocalX(other, 1, 0.2f);  // after the failing one in the pass
  // Destroying and loading are put off to later in the frame. That they have taken effect after
  // the step shows that the frame went on past the exception.
  world.Destroy(doomed);
  world.LoadScene("Game");

  world.Step(0.1f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.line));
  EXPECT_NEAR(other->transform.localPosition.x, 0.5f, 1e-5);
  EXPECT_TRUE(keepDoomed->IsDestroyed());
  EXPECT_NE(world.FindObject("game"), nullptr);
  EXPECT_EQ(world.FindObject("menu"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TweenThrowingCallback,
    ::testing::Values(ThrowingCallbackCase{"start", true, "Tween start callback failed: boom"},
                      ThrowingCallbackCase{"completion", false, "Tween completion failed: boom"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Killing a tween from its handle ---

struct KillCase {
  const char* name;
  float delay;
  int pingPong;  // -1: none
  // Whether Kill jumps to the end value and runs the callbacks, or leaves the value where it is.
  bool complete;
  float x;  // local x once killed, and ever after
  int started, completed;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class TweenKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(TweenKill, EndsTheTweenWithOrWithoutItsEnd) {
  const auto& c = GetParam();
  engine::World world;
  auto* o = world.CreateObject("o");
  int started = 0, completed = 0;
  auto t = engine::tween::MoveLocalX(o, 1, 0.5f).SetDelay(c.delay).OnStart([&] { ++started; }).OnComplete([&] {
    ++completed;
  });
  if (c.pingPong >= 0) t.SetLoopPingPong(c.pingPong);
  world.Step(0.25f);
  t.Kill(c.complete);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(engine::tween::IsTweening(o));
  EXPECT_NEAR(o->transform.localPosition.x, c.x, 1e-5);
  // Two more seconds, past the longest delay plus duration of 1.5 s, so a tween that had survived
  // would show.
  world.RunFrames(8, 0.25f);
  EXPECT_NEAR(o->transform.localPosition.x, c.x, 1e-5);
  EXPECT_EQ(started, c.started);
  EXPECT_EQ(completed, c.completed);
  EXPECT_EQ(world.tweens().size(), 0u);
}

// Completing a tween that still waits runs its start as well as its completion, hence 1 and 1 with
// x at 1. An endless ping-pong completes at 0, where a trip out and back ends.
INSTANTIATE_TEST_SUITE_P(Cases, TweenKill,
                         ::testing::Values(KillCase{"stop_midway", 0, -1, false, 0.5f, 1, 0},
                                           KillCase{"complete_midway", 0, -1, true, 1, 1, 1},
                                           KillCase{"stop_while_waiting", 1, -1, false, 0, 0, 0},
                                           KillCase{"complete_while_waiting", 1, -1, true, 1, 1, 1},
                                           KillCase{"complete_endless_pingpong", 0, 0, true, 0, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A tween that replaces the tweens of the same value ---

using TweenOf = std::function<engine::Tween(engine::GameObject*)>;
struct OverwriteCase {
  const char* name;
  TweenOf first, second;
  bool overwrite;
  bool firstSurvives;
};
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class TweenOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(TweenOverwrite, EndsOnlyTheTweensOfTheSameValue) {
  const auto& c = GetParam();
  engine::World world;
  auto* o = world.CreateObject("o");
  o->AddComponent<engine::Image>();
  bool firstCompleted = false;
  auto first = c.first(o).OnComplete([&] { firstCompleted = true; });
  world.Step(0.1f);
  // Overwriting takes effect when the second tween starts in the next step, not when it is made.
  c.second(o).SetOverwrite(c.overwrite);
  EXPECT_TRUE(first.IsRunning());  // until the second one starts
  world.Step(0.1f);
  EXPECT_EQ(first.IsRunning(), c.firstSurvives);
  world.RunFrames(20, 0.1f);
  // A tween ended by overwriting does not run its completion; one that survives has 2 s here to
  // finish its 1 s.
  EXPECT_EQ(firstCompleted, c.firstSurvives);
}

using namespace engine::tween;  // NOLINT: keeps the table readable
// Position tweens clash when they share an axis, whether given in world or local space: Move and
// MoveLocalX, or MoveY and MoveLocalY, but not x and y. Turning by an angle and turning to one
// count as the same value, while scale and fade are separate.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenOverwrite,
    ::testing::Values(
        OverwriteCase{"move_then_local_x", [](auto* o) { return Move(o, Vec3{1, 1, 0}, 1); },
                      [](auto* o) { return MoveLocalX(o, 2, 0.5f); }, true, false},
        OverwriteCase{"local_x_then_local_y", [](auto* o) { return MoveLocalX(o, 1, 1); },
                      [](auto* o) { return MoveLocalY(o, 2, 0.5f); }, true, true},
        OverwriteCase{"world_y_then_local_y", [](auto* o) { return MoveY(o, 1, 1); },
                      [](auto* o) { return MoveLocalY(o, 2, 0.5f); }, true, false},
        OverwriteCase{"scale_then_fade", [](auto* o) { return Scale(o, Vec3{2, 2, 2}, 1); },
                      [](auto* o) { return Alpha(o, 0, 0.5f); }, true, true},
        OverwriteCase{"fade_then_fade", [](auto* o) { return Alpha(o, 0.3f, 1); },
                      [](auto* o) { return Alpha(o, 0, 0.5f); }, true, false},
        OverwriteCase{"turn_by_then_turn_to", [](auto* o) { return RotateAround(o, Vec3{0, 1, 0}, 90, 1); },
                      [](auto* o) { return RotateTo(o, Vec3{0, 1, 0}, 0, 0.5f); }, true, false},
        OverwriteCase{"scale_then_scale_without_overwrite", [](auto* o) { return Scale(o, Vec3{2, 2, 2}, 1); },
                      [](auto* o) { return Scale(o, Vec3{0, 0, 0}, 0.5f); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TweenOverwrite, PanelClosedWhileOpeningEndsShutAndHidden) {
  engine::World world;
  auto* root = world.CreateObject("panel");
  auto* dim = root->AddComponent<engine::Image>();
  auto* content = world.CreateObject("content", root);
  dim->color.a = 0;
  content->transform.localScale = {0, 0, 0};
  // Opening, as the panel does when switched on.
  Alpha(root, 0.33f, 0.3f).SetEase(Ease::OutSine);
  Scale(content, Vec3{1, 1, 1}, 0.3f).SetEase(Ease::OutSine);
  world.RunFrames(3, 1.0f / 60);
  // Closed 0.05 s later: the closing tweens take over.
  Alpha(root, 0, 0.2f).SetEase(Ease::InSine).SetOverwrite();
  // The opening tweens are due at 0.3 s and these at 0.05 + 0.2 = 0.25 s. Left running, the
  // opening would outlast the closing and could grow the content again, so it has to be
  // overwritten.
  Scale(content, Vec3{0, 0, 0}, 0.2f).SetEase(Ease::InSine).SetOverwrite().OnComplete([root] {
    root->SetActive(false);
  });
  world.RunFrames(60, 1.0f / 60);
  EXPECT_EQ(content->transform.localScale, (Vec3{0, 0, 0}));
  EXPECT_NEAR(dim->color.a, 0, 1e-6);
  EXPECT_FALSE(root->activeSelf());
}

TEST(TweenOverwrite, ANewerTweenStartingInTheSamePassIsNotEndedByAnOlderOne) {
  engine::World world;
  auto* button = world.CreateObject("button");
  // A letter button grows back when its word is chosen and is pressed in the
  // same frame: both start in the next pass, and the press must win.
  Scale(button, Vec3{1, 1, 1}, 0.2f).SetOverwrite();
  // Starting later in the pass, this one ends the older tween; the older one's overwrite must not
  // reach forward to it.
  Scale(button, Vec3{0, 0, 0}, 0.2f).SetOverwrite();
  world.RunFrames(30, 1.0f / 60);
  EXPECT_EQ(button->transform.localScale, (Vec3{0, 0, 0}));
}

// --- Turning to an absolute angle ---

struct TurnCase {
  const char* name;
  float startY;
  int secondTurnAtFrame;  // -1: one turn only
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class TweenTurnTo : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TweenTurnTo, FoundWordTurnEndsAtAFullTurn) {
  const auto& c = GetParam();
  engine::World world;
  auto* cell = world.CreateObject("cell");
  cell->transform.localEulerAngles.y = c.startY;
  // The found-word turn: to 180 over 0.5 s, then to 360 over 0.2 s.
  auto turn = [cell] {
    // Both targets are absolute and approached from the current angle, so overlapping turns do not
    // add up: a second turn begun at frame 6 finishes at 0.1 + 0.5 + 0.2 = 0.8 s, at 360 and not
    // beyond.
    RotateTo(cell, Vec3{0, 1, 0}, 180, 0.5f).OnComplete([cell] { RotateTo(cell, Vec3{0, 1, 0}, 360, 0.2f); });
  };
  turn();
  for (int frame = 0; frame < 120; ++frame) {
    if (frame == c.secondTurnAtFrame) turn();
    world.Step(1.0f / 60);
  }
  EXPECT_FALSE(IsTweening(cell));
  EXPECT_NEAR(cell->transform.localEulerAngles.y, 360, 1e-3);
  EXPECT_EQ(cell->transform.localEulerAngles.x, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TweenTurnTo,
                         ::testing::Values(TurnCase{"one_turn", 0, -1},
                                           // A cell shared by two words found 0.1 s apart.
                                           TurnCase{"two_overlapping_turns", 0, 6},
                                           TurnCase{"second_turn_in_the_first_finish", 0, 33},
                                           TurnCase{"from_a_leftover_angle", 90, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TweenTurnTo, GoesFromTheCurrentAngle) {
  engine::World world;
  auto* o = world.CreateObject("o");
  o->transform.localEulerAngles = {10, 90, 0};
  RotateTo(o, Vec3{0, 1, 0}, 180, 0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(o->transform.localEulerAngles.y, 135, 1e-4);
  EXPECT_EQ(o->transform.localEulerAngles.x, 10);
}

// --- Tweens asked for on nothing ---

struct MissingTargetCase {
  const char* name;
  std::function<engine::Tween(engine::World&)> make;
  const char* line;
  bool runs;
};
void PrintTo(const MissingTargetCase& c, std::ostream* os) { *os << c.name; }

class TweenOnMissingTarget : public ::testing::TestWithParam<MissingTargetCase> {};

TEST_P(TweenOnMissingTarget, LogsAnErrorNamingTheTween) {
  const auto& c = GetParam();
  engine::LogCapture log;
  engine::World world;
  auto t = c.make(world);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.line)) << ::testing::PrintToString(log.Texts(engine::LogLevel::Error));
  EXPECT_EQ(t.IsRunning(), c.runs);
  EXPECT_EQ(world.tweens().size(), c.runs ? 1u : 0u);
}

// Holds a shared reference while make runs, so the raw pointer still leads to an object that
// exists but is marked as destroyed. The step is needed because Destroy does not take effect at
// once.
engine::Tween OnDestroyed(engine::World& w, const std::function<engine::Tween(engine::GameObject*)>& make) {
  auto* o = w.CreateObject("gone");
  auto keep = o->shared_from_this();
  w.Destroy(o);
  w.Step(0.1f);
  return make(o);
}

// The errors name the tween and, where there is an object, its name, even once it is destroyed.
// Only the fade without a graphic goes on running: its object is there and just the graphic is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenOnMissingTarget,
    ::testing::Values(
        MissingTargetCase{"move_on_nothing", [](auto&) { return Move(nullptr, Vec3{1, 0, 0}, 1); },
                          "Tween Move asked for on a missing object", false},
        MissingTargetCase{"scale_on_destroyed",
                          [](auto& w) { return OnDestroyed(w, [](auto* o) { return Scale(o, Vec3{}, 1); }); },
                          "Tween Scale asked for on destroyed gone (GameObject)", false},
        MissingTargetCase{"turn_on_destroyed",
                          [](auto& w) { return OnDestroyed(w, [](auto* o) { return RotateTo(o, Vec3{0, 1, 0}, 1, 1); }); },
                          "Tween RotateTo asked for on destroyed gone (GameObject)", false},
        MissingTargetCase{"anchored_y_on_nothing", [](auto&) { return MoveAnchoredY(nullptr, 1, 1); },
                          "Tween MoveAnchoredY asked for on a missing rectangle", false},
        // The fade keeps its time and callbacks, so a chain waiting on it goes on.
        MissingTargetCase{"fade_without_graphic", [](auto& w) { return Alpha(w.CreateObject("plain"), 0, 1); },
                          "Tween Alpha asked for on plain (GameObject), which has no graphic to fade", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tween, FadeWhoseGraphicGoesKeepsItsTimeAndCompletion) {
  engine::World world;
  auto* o = world.CreateObject("o");
  auto* image = o->AddComponent<engine::Image>();
  bool completed = false;
  Alpha(o, 0, 0.3f).OnComplete([&] { completed = true; });
  world.Step(0.1f);
  // Leaves the tween with nothing to write to; it must still end on the third step of 0.1 s,
  // neither earlier nor dropped.
  world.Destroy(image);
  world.Step(0.1f);
  EXPECT_FALSE(completed);
  world.Step(0.1f);
  EXPECT_TRUE(completed);
}

}  // namespace
