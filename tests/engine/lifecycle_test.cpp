#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace {

// Records every lifecycle call as "<name>.<hook>".
struct Journal {
  std::vector<std::string> calls;
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

class Probe : public engine::Component {
 public:
  Journal* journal = nullptr;
  std::string tag;
  std::function<void(Probe&)> onUpdate;
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override {
    Log("Update");
    if (onUpdate) onUpdate(*this);
  }
  void OnTap() override { Log("OnTap"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }

 private:
  void Log(const char* hook) { journal->calls.push_back(tag + "." + hook); }
};

Probe* AddProbe(engine::GameObject* o, Journal& j, std::string tag) {
  return o->AddComponent<Probe>([&](Probe& p) {
    p.journal = &j;
    p.tag = std::move(tag);
  });
}

using Calls = std::vector<std::string>;

TEST(Lifecycle, RuntimeComponentIsCreatedInsideAddAndStartsNextFrame) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  AddProbe(o, j, "a");
  EXPECT_EQ(j.Take(), (Calls{"a.Awake", "a.OnEnable"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "a.Update"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Update"}));
  world.Destroy(o);
  EXPECT_TRUE(j.Take().empty()) << "destruction waits for the end of the frame";
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Update", "a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(world.FindObject("a"), nullptr);
}

TEST(Lifecycle, SceneBuildSetsEveryFieldBeforeAnyCreationRuns) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  world.RegisterScene("S", [&](engine::World& w) {
    auto* a = w.CreateObject("a");
    AddProbe(a, j, "a");
    auto* b = w.CreateObject("b", a);
    AddProbe(b, j, "b");
    auto* hidden = w.CreateObject("hidden");
    hidden->SetActive(false);
    AddProbe(hidden, j, "hidden");
    EXPECT_TRUE(j.calls.empty()) << "no creation step while the builder runs";
  });
  world.LoadSceneNow("S");
  EXPECT_EQ(j.Take(), (Calls{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "b.Start", "a.Update", "b.Update"}));
  // An inactive object's component is created when it first becomes active.
  engine::GameObject* hidden = nullptr;
  world.ForEachObject([&](engine::GameObject& o) { if (o.name() == "hidden") hidden = &o; }, true);
  ASSERT_NE(hidden, nullptr);
  hidden->SetActive(true);
  EXPECT_EQ(j.Take(), (Calls{"hidden.Awake", "hidden.OnEnable"}));
}

TEST(Lifecycle, SwitchingAnObjectOffAndOnFollowsTheHierarchy) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* parent = world.CreateObject("p");
  auto* child = world.CreateObject("c", parent);
  AddProbe(parent, j, "p");
  AddProbe(child, j, "c");
  world.Step(0.1f);
  j.Take();

  parent->SetActive(false);
  EXPECT_EQ(j.Take(), (Calls{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  world.Step(0.1f);
  EXPECT_TRUE(j.Take().empty()) << "inactive objects get no update";

  parent->SetActive(true);
  EXPECT_EQ(j.Take(), (Calls{"p.OnEnable", "c.OnEnable"})) << "no second Awake";
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"p.Update", "c.Update"})) << "no second Start";

  // A child switched off stays off when its parent comes back.
  child->SetActive(false);
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(j.Take(), (Calls{"c.OnDisable", "p.OnDisable", "p.OnEnable"}));
}

TEST(Lifecycle, ComponentAddedDuringAFrameStartsInTheNextOne) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  auto* a = AddProbe(o, j, "a");
  j.Take();
  bool added = false;
  a->onUpdate = [&](Probe&) {
    if (added) return;
    added = true;
    AddProbe(world.CreateObject("late"), j, "late");
  };
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "a.Update", "late.Awake", "late.OnEnable"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"late.Start", "a.Update", "late.Update"}));
}

TEST(Lifecycle, DisabledComponentStartsOnlyOnceEnabled) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  auto* p = o->AddComponent<Probe>([&](Probe& p) {
    p.journal = &j;
    p.tag = "a";
    p.SetEnabled(false);
  });
  EXPECT_EQ(j.Take(), (Calls{"a.Awake"}));
  world.Step(0.1f);
  EXPECT_TRUE(j.Take().empty());
  p->SetEnabled(true);
  EXPECT_EQ(j.Take(), (Calls{"a.OnEnable"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "a.Update"}));
}

TEST(Lifecycle, SceneChangeDestroysTheOldSceneButNotSurvivors) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  std::vector<std::string> loaded;
  world.sceneLoaded.Add(&loaded, "log", [&](const std::string& name) { loaded.push_back(name); });
  world.RegisterScene("A", [&](engine::World& w) {
    AddProbe(w.CreateObject("stay"), j, "stay");
    AddProbe(w.CreateObject("go"), j, "go");
  });
  world.RegisterScene("B", [&](engine::World& w) { AddProbe(w.CreateObject("new"), j, "new"); });
  world.LoadSceneNow("A");
  world.DontDestroyOnLoad(world.FindObject("stay"));
  world.Step(0.1f);
  j.Take();

  world.LoadScene("B");
  EXPECT_NE(world.FindObject("go"), nullptr) << "the change waits for the end of the frame";
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"stay.Update", "go.Update", "go.OnDisable", "go.OnDestroy", "new.Awake", "new.OnEnable"}));
  EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(world.FindObject("go"), nullptr);
  EXPECT_NE(world.FindObject("stay"), nullptr);
  EXPECT_EQ(world.activeScene()->name(), "B");
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"new.Start", "stay.Update", "new.Update"}));
}

TEST(Lifecycle, DestroyedReferencesReadAsNone) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  auto ref = AddProbe(o, j, "a")->RefTo<Probe>();
  EXPECT_TRUE(ref);
  world.Destroy(o);
  EXPECT_TRUE(ref) << "still there until the end of the frame";
  world.Step(0.1f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
}

TEST(Lifecycle, FindObjectsOfTypeHonoursActiveState) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* a = world.CreateObject("a");
  auto* b = world.CreateObject("b");
  AddProbe(a, j, "a");
  AddProbe(b, j, "b");
  b->SetActive(false);
  EXPECT_EQ(world.FindObjectsOfType<Probe>().size(), 1u);
  EXPECT_EQ(world.FindObjectsOfType<Probe>(true).size(), 2u);
  EXPECT_EQ(a->ToString(), "a (GameObject)");
}

TEST(Lifecycle, TapReachesLiveComponentsOnly) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  AddProbe(o, j, "a");
  j.Take();
  world.Tap(o);
  EXPECT_EQ(j.Take(), (Calls{"a.OnTap"}));
  o->SetActive(false);
  j.Take();
  world.Tap(o);
  EXPECT_TRUE(j.Take().empty());
}

TEST(Lifecycle, FailingUpdateIsLoggedAndTheFrameGoesOn) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* a = AddProbe(world.CreateObject("a"), j, "a");
  AddProbe(world.CreateObject("b"), j, "b");
  a->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
  engine::LogCapture log;
  world.Step(0.1f);
  auto calls = j.Take();
  EXPECT_EQ(calls.back(), "b.Update");
  ASSERT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Texts(engine::LogLevel::Error)[0].find("boom"), std::string::npos);
}

}  // namespace
