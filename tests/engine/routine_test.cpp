/*
 * Starts coroutines and delayed calls on a bare component and steps a world by hand to pin down
 * when they resume and what ends them early. A routine gets its log or counter by reference; the
 * test advances frames of a chosen length and compares what was written. Starting a routine runs
 * it at once up to its first wait, so the counts include that stretch. The owner's life and active
 * state decide whether the later stretches run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace {

using engine::operator co_await;

// Adds nothing to the base class; routines and delayed calls just need a component to own them.
class Runner : public engine::Component {};

// The reference lives on in the coroutine across its waits, so the caller's vector must outlive
// the routine.
engine::Routine Steps(std::vector<std::string>& log) {
  log.push_back("begin");
  co_await engine::NextFrame{};
  log.push_back("frame");
  co_await engine::Seconds{0.5f};
  log.push_back("half-second");
}

TEST(Routine, RunsToItsFirstWaitAtOnceThenByFramesAndSeconds) {
  engine::World world;
  auto* r = world.CreateObject("r")->AddComponent<Runner>();
  std::vector<std::string> log;
  r->StartCoroutine(Steps(log));
  EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
  world.Step(0.1f);  // t=0.1
  EXPECT_EQ(log.size(), 2u);
  // The half second counts from t=0.1: due at t=0.6.
  for (int i = 0; i < 4; ++i) world.Step(0.1f);  // t=0.5
  EXPECT_EQ(log.size(), 2u);
  world.Step(0.1f);  // t=0.6
  EXPECT_EQ(log.back(), "half-second");
}

TEST(Routine, SecondsFollowScaledTimeAndRealtimeDoesNot) {
  engine::World world;
  auto* r = world.CreateObject("r")->AddComponent<Runner>();
  int scaled = 0, real = 0;
  // The lambda captures nothing and takes the counter as a parameter: parameters are kept in the
  // coroutine's own state, while captures would die with the temporary lambda at the end of this
  // statement.
  r->StartCoroutine([](int& n) -> engine::Routine {
    co_await engine::Seconds{1};
    ++n;
  }(scaled));
  r->StartCoroutine([](int& n) -> engine::Routine {
    co_await engine::SecondsRealtime{1};
    ++n;
  }(real));
  world.SetTimeScale(0.5f);
  world.RunFrames(10, 0.1f);  // 1 s real, 0.5 s scaled
  EXPECT_EQ(real, 1);
  EXPECT_EQ(scaled, 0);
  world.RunFrames(10, 0.1f);
  EXPECT_EQ(scaled, 1);
}

TEST(Routine, EndsWithItsOwner) {
  engine::World world;
  auto* o = world.CreateObject("r");
  auto* r = o->AddComponent<Runner>();
  int ticks = 0;
  r->StartCoroutine([](int& n) -> engine::Routine {
    for (;;) {
      ++n;
      co_await engine::NextFrame{};
    }
  }(ticks));
  world.RunFrames(3);
  // One tick ran inside StartCoroutine and one in each of the three frames.
  EXPECT_EQ(ticks, 4);
  world.Destroy(o);
  world.RunFrames(3);
  EXPECT_EQ(ticks, 5) << "the frame of the destroy still runs it, then it is gone";
}

TEST(Routine, DeactivatingTheObjectStopsIt) {
  engine::World world;
  auto* o = world.CreateObject("r");
  auto* r = o->AddComponent<Runner>();
  int ticks = 0;
  r->StartCoroutine([](int& n) -> engine::Routine {
    for (;;) {
      co_await engine::NextFrame{};
      ++n;
    }
  }(ticks));
  world.RunFrames(2);
  o->SetActive(false);
  o->SetActive(true);
  // Switching back on does not revive the routine: the count stays at the two ticks from before.
  world.RunFrames(2);
  EXPECT_EQ(ticks, 2);
}

TEST(Routine, AwaitsAnInnerRoutineAndAnOperation) {
  engine::World world;
  auto* r = world.CreateObject("r")->AddComponent<Runner>();
  std::vector<std::string> log;
  auto inner = [](std::vector<std::string>& l) -> engine::Routine {
    l.push_back("inner-begin");
    co_await engine::NextFrame{};
    l.push_back("inner-end");
  };
  // Something with IsDone can be awaited. The flag is shared because the routine gets its own copy
  // of the operation, and setting it through the test's copy must reach that one.
  struct Op {
    std::shared_ptr<bool> done;
    bool IsDone() const { return *done; }
  } op{std::make_shared<bool>(false)};
  r->StartCoroutine([](std::vector<std::string>& l, auto inner, Op op) -> engine::Routine {
    co_await inner(l);
    l.push_back("after-inner");
    co_await op;
    l.push_back("after-op");
  }(log, inner, op));
  EXPECT_EQ(log, (std::vector<std::string>{"inner-begin"}));
  world.Step(0.1f);
  // The outer routine goes on in the same step in which the inner one ends, without losing a
  // frame.
  EXPECT_EQ(log, (std::vector<std::string>{"inner-begin", "inner-end", "after-inner"}));
  world.RunFrames(3);
  EXPECT_EQ(log.size(), 3u);
  *op.done = true;
  world.Step(0.1f);
  EXPECT_EQ(log.back(), "after-op");
}

TEST(Invoke, CallsAfterTheDelayUnlessCancelled) {
  engine::World world;
  auto* r = world.CreateObject("r")->AddComponent<Runner>();
  int a = 0, b = 0;
  r->Invoke([&] { ++a; }, 0.25f, "a");
  r->Invoke([&] { ++b; }, 0.25f, "b");
  EXPECT_TRUE(r->IsInvoking("a"));
  r->CancelInvoke("b");
  // Two frames reach 0.2 s, short of the 0.25 s delay; the third reaches 0.3 s and fires.
  world.RunFrames(2, 0.1f);
  EXPECT_EQ(a, 0);
  world.Step(0.1f);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(r->IsInvoking());
}

}  // namespace

namespace {

TEST(Routine, SwitchingItsOwnObjectOffFromInsideEndsItSafely) {
  engine::World world;
  auto* o = world.CreateObject("r");
  auto* r = o->AddComponent<Runner>();
  std::vector<std::string> log;
  r->StartCoroutine([](std::vector<std::string>& l, engine::GameObject* self) -> engine::Routine {
    co_await engine::NextFrame{};
    self->SetActive(false);
    l.push_back("after-switch-off");  // the step runs on to its next wait
    co_await engine::NextFrame{};
    l.push_back("never");
  }(log, o));
  world.RunFrames(4);
  EXPECT_EQ(log, (std::vector<std::string>{"after-switch-off"}));

  // Switched off during its very first step: it is not scheduled at all.
  o->SetActive(true);
  r->StartCoroutine([](std::vector<std::string>& l, engine::GameObject* self) -> engine::Routine {
    self->SetActive(false);
    co_await engine::NextFrame{};
    l.push_back("never-either");
  }(log, o));
  o->SetActive(true);
  world.RunFrames(3);
  EXPECT_EQ(log.size(), 1u);
}

TEST(Routine, CannotStartOnAnInactiveObject) {
  engine::World world;
  auto* o = world.CreateObject("r");
  auto* r = o->AddComponent<Runner>();
  o->SetActive(false);
  engine::LogCapture log;
  bool ran = false;
  // Calling the lambda only creates the routine; its body would run from StartCoroutine, which
  // here refuses, returns 0 and logs one error.
  EXPECT_EQ(r->StartCoroutine([](bool& ran) -> engine::Routine {
    ran = true;
    co_return;
  }(ran)), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
}

}  // namespace
