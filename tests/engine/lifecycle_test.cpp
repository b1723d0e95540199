/*
 * Drives an engine::World through creation, switching, scene loads, taps and frames, and checks
 * which component hooks run and in what order. A Probe writes its hook calls into a Journal, and a
 * test empties the journal after a step to compare that step's calls with an exact list. The later
 * tests disturb the engine in the middle of a step: they edit the object tree while it is being
 * walked, or throw from a hook. They then let the world run on and use TreeFault to confirm that
 * parent links, lists and active states still agree. Two small components at the end count their
 * calls to cover hooks inherited from a base class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace {

// Records every lifecycle call as "<name>.<hook>".
struct Journal {
  std::vector<std::string> calls;
  // Moves the list out and leaves an empty one behind, so the next comparison covers just the
  // calls made since this one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

class Probe : public engine::Component {
 public:
  // Must be set in the AddComponent callback: Log uses it without a null check, and Awake may run
  // before AddComponent returns.
  Journal* journal = nullptr;
  std::string tag;
  std::function<void(Probe&)> onUpdate;
  // Called after each hook is journalled; `failIn` names a hook that throws.
  std::function<void(Probe&, std::string_view hook)> onHook;
  std::string failIn;
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override {
    // Journalled before onUpdate runs, so an Update that throws from the callback still shows up
    // in the journal.
    Log("Update");
    if (onUpdate) onUpdate(*this);
  }
  void OnTap() override { Log("OnTap"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }

 private:
  // The order matters: the call is recorded first, then onHook acts, and the throw comes last. A
  // failing hook therefore still counts as one journal entry, which the ThrowingHook tests rely
  // on.
  void Log(const char* hook) {
    journal->calls.push_back(tag + "." + hook);
    if (onHook) onHook(*this, hook);
    if (failIn == hook) throw std::runtime_error(std::string("boom in ") + hook);
  }
};

// Fills in the probe inside the configuration callback, because Awake and OnEnable can run within
// AddComponent and already need the journal and tag. The probe keeps a pointer to `j`, so the
// journal has to outlive it. The tag is moved out of the parameter, so the callback is good for
// one run.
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
  // Start is held back until the first frame after creation and runs ahead of Update in that same
  // frame.
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "a.Update"}));
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Update"}));
  // Destroy just marks the object here. It still gets its Update in the coming frame, and
  // OnDisable and OnDestroy follow at the end of that frame.
  world.Destroy(o);
  EXPECT_TRUE(j.Take().empty()) << "destruction waits for the end of the frame";
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"a.Update", "a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(world.FindObject("a"), nullptr);
}

TEST(Lifecycle, SceneBuildSetsEveryFieldBeforeAnyCreationRuns) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  // The builder may create objects in any order and set their fields freely. Awake and OnEnable
  // run after it returns, parent before child, and both hooks of one component run before those of
  // the next.
  world.RegisterScene("S", [&](engine::World& w) {
    auto* a = w.CreateObject("a");
    AddProbe(a, j, "a");
    auto* b = w.CreateObject("b", a);
    AddProbe(b, j, "b");
    auto* hidden = w.CreateObject("hidden");
    // Switched off before its probe is added, so the creation pass after the build skips it and
    // neither Awake nor OnEnable is journalled.
    hidden->SetActive(false);
    AddProbe(hidden, j, "hidden");
    EXPECT_TRUE(j.calls.empty()) << "no creation step while the builder runs";
  });
  world.LoadSceneNow("S");
  EXPECT_EQ(j.Take(), (Calls{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  world.Step(0.1f);
  // The Starts of the whole scene come before its first Update, so an Update can count on the
  // other new components having started.
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "b.Start", "a.Update", "b.Update"}));
  // An inactive object's component is created when it first becomes active.
  engine::GameObject* hidden = nullptr;
  // The final `true` includes inactive objects; without it the walk would pass over "hidden".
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
  // Drops the creation and first-frame calls so that the checks below see just the effect of
  // switching.
  j.Take();

  parent->SetActive(false);
  EXPECT_EQ(j.Take(), (Calls{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  // activeSelf is the object's own switch and activeInHierarchy also depends on its ancestors, so
  // switching the parent off changes the second and leaves the first alone.
  EXPECT_TRUE(child->activeSelf());
  world.Step(0.1f);
  EXPECT_TRUE(j.Take().empty()) << "inactive objects get no update";

  parent->SetActive(true);
  EXPECT_EQ(j.Take(), (Calls{"p.OnEnable", "c.OnEnable"})) << "no second Awake";
  world.Step(0.1f);
  EXPECT_EQ(j.Take(), (Calls{"p.Update", "c.Update"})) << "no second Start";

  // A child switched off stays off when its parent comes back.
  child->SetActive(false);
  // The child is already off by now, so switching the parent off and on runs the parent's hooks
  // alone.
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
    // Update runs again in the second frame; without this guard another "late" object would appear
    // and spoil the second list.
    if (added) return;
    added = true;
    AddProbe(world.CreateObject("late"), j, "late");
  };
  world.Step(0.1f);
  // The new component's Awake and OnEnable run at once, inside a's Update, but it joins neither
  // the Start nor the Update pass of the frame already under way.
  EXPECT_EQ(j.Take(), (Calls{"a.Start", "a.Update", "late.Awake", "late.OnEnable"}));
  world.Step(0.1f);
  // late.Start comes before a.Update although "a" is older, because pending Starts are run ahead
  // of all Updates.
  EXPECT_EQ(j.Take(), (Calls{"late.Start", "a.Update", "late.Update"}));
}

TEST(Lifecycle, DisabledComponentStartsOnlyOnceEnabled) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  auto* p = o->AddComponent<Probe>([&](Probe& p) {
    p.journal = &j;
    p.tag = "a";
    // Disabling it during configuration comes before OnEnable would run. Awake depends on the
    // object being active and still runs; OnEnable and Start wait until the component is enabled.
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
  // Has to come before the scene change. The survivor is kept out of the teardown, so its journal
  // shows no OnDisable, OnDestroy or second Awake.
  world.DontDestroyOnLoad(world.FindObject("stay"));
  world.Step(0.1f);
  j.Take();

  world.LoadScene("B");
  EXPECT_NE(world.FindObject("go"), nullptr) << "the change waits for the end of the frame";
  world.Step(0.1f);
  // The order of a queued change: the old scene gets its full frame, then its objects are disabled
  // and destroyed, and after that the new scene is created. The new probe's Start waits for the
  // following frame.
  EXPECT_EQ(j.Take(), (Calls{"stay.Update", "go.Update", "go.OnDisable", "go.OnDestroy", "new.Awake", "new.OnEnable"}));
  EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(world.FindObject("go"), nullptr);
  EXPECT_NE(world.FindObject("stay"), nullptr);
  EXPECT_EQ(world.activeScene()->name(), "B");
  world.Step(0.1f);
  // The survivor is updated before the objects of the newly loaded scene.
  EXPECT_EQ(j.Take(), (Calls{"new.Start", "stay.Update", "new.Update"}));
}

TEST(Lifecycle, DestroyedReferencesReadAsNone) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* o = world.CreateObject("a");
  // The reference follows the component's lifetime and turns empty once it is destroyed, where a
  // raw pointer would be left dangling.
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
  // By default a component on an inactive object is left out, so just a's probe is found; passing
  // true counts b's as well.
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
  // Discards the OnDisable that switching off has just journalled, so an empty list afterwards
  // means the tap itself reached nothing.
  j.Take();
  world.Tap(o);
  EXPECT_TRUE(j.Take().empty());
}

TEST(Lifecycle, FailingUpdateIsLoggedAndTheFrameGoesOn) {
  Journal j;  // outlives the world, whose teardown still reports
  engine::World world;
  auto* a = AddProbe(world.CreateObject("a"), j, "a");
  AddProbe(world.CreateObject("b"), j, "b");
  // Since "a" is updated before "b", finding b.Update as the last call shows that the exception
  // did not end the update pass.
  a->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
  engine::LogCapture log;
  world.Step(0.1f);
  auto calls = j.Take();
  EXPECT_EQ(calls.back(), "b.Update");
  ASSERT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Texts(engine::LogLevel::Error)[0].find("boom"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Edits of the tree from inside a walk of it.

// What is wrong with the lists: an object listed twice, under a parent that is
// not its own, destroyed but still listed, or a state out of step with the
// hierarchy. Empty when the tree is whole.
std::string TreeFault(const engine::World& world) {
  // Shared by both scenes checked below, so an object listed in the active and in the persistent
  // scene is also reported as listed twice.
  std::set<const engine::GameObject*> seen;
  std::string fault;
  // A std::function rather than auto, because the lambda has to call itself for the children.
  std::function<void(const engine::GameObject&)> check = [&](const engine::GameObject& o) {
    if (!seen.insert(&o).second) fault += o.name() + " listed twice; ";
    if (o.IsDestroyed()) fault += o.name() + " destroyed but listed; ";
    // A root counts as having an active parent. The expected state is thus the object's own switch
    // combined with its parent's effective state, compared level by level going down.
    bool parentActive = !o.parent() || o.parent()->activeInHierarchy();
    if (o.activeInHierarchy() != (o.activeSelf() && parentActive)) fault += o.name() + " active state out of step; ";
    for (auto& c : o.components())
      if (!c->IsDestroyed() && c->isActiveAndEnabled() != (c->enabled() && o.activeInHierarchy()))
        fault += o.name() + " has a component out of step; ";
    for (auto& child : o.children()) {
      if (child->parent() != &o) fault += child->name() + " listed under " + o.name() + " but not its child; ";
      check(*child);
    }
  };
  // Objects that survive scene changes are listed in the persistent scene, so both scenes are
  // needed to cover the tree.
  for (const engine::Scene* scene : {world.activeScene(), &world.persistentScene()})
    for (auto& root : scene->roots()) {
      // A root must have no parent and must point back to the scene that lists it; a half-finished
      // move between scenes or parents breaks one of the two.
      if (root->parent() || root->scene() != scene) fault += root->name() + " listed as a root by mistake; ";
      check(*root);
    }
  return fault;
}

// The first two run the edit from a visitor callback, the others from a hook that the engine calls
// during its own walk.
enum class Walk { ForEachObject, ForEachComponent, SceneBuild, SwitchOn, SwitchOff, Unload, DestroyParent, Tap };
enum class Edit { CreateSiblings, ReparentSibling, ReparentSelf, DestroySibling, SurviveLoad, LoadSceneNow };

// The result becomes part of a test name, so it has to be unique and made of letters, digits or
// underscores. The final return is for a value outside the enum, which the suite does not use.
std::string WalkName(Walk w) {
  switch (w) {
    case Walk::ForEachObject: return "ForEachObject";
    case Walk::ForEachComponent: return "ForEachComponent";
    case Walk::SceneBuild: return "OnEnableInSceneBuild";
    case Walk::SwitchOn: return "OnEnableInSetActive";
    case Walk::SwitchOff: return "OnDisableInSetActive";
    case Walk::Unload: return "OnDestroyInUnload";
    case Walk::DestroyParent: return "OnDestroyInDestroy";
    case Walk::Tap: return "OnTap";
  }
  return "?";
}
std::string EditName(Edit e) {
  switch (e) {
    case Edit::CreateSiblings: return "CreateSiblings";
    case Edit::ReparentSibling: return "ReparentSibling";
    case Edit::ReparentSelf: return "ReparentSelf";
    case Edit::DestroySibling: return "DestroySibling";
    case Edit::SurviveLoad: return "DontDestroyOnLoad";
    case Edit::LoadSceneNow: return "LoadSceneNow";
  }
  return "?";
}

class TreeEditDuringWalk : public ::testing::TestWithParam<std::tuple<Walk, Edit>> {};

// "board" holds cell0..cell2 and "other" is a second root; cell0 makes the
// edit once, from the walk's callback or from the hook that the walk runs.
TEST_P(TreeEditDuringWalk, LeavesTheTreeWholeAndVisitsEachObjectOnce) {
  const Walk walk = std::get<0>(GetParam());  // plain names: lambdas capture them
  const Edit edit = std::get<1>(GetParam());
  Journal j;
  // `armed` holds the edit back while the scene is being set up, and `edited` limits it to one
  // run.
  bool armed = false, edited = false;
  std::vector<engine::GameObject*> visits;
  engine::LogCapture log;
  engine::World world;

  auto doEdit = [&](engine::GameObject& self) {
    if (!armed || edited) return;
    // Set before the edit, since the edit can itself run hooks on cell0 and come back here.
    edited = true;
    // Read before the switch because ReparentSelf and SurviveLoad act on `self`. Just cell0 makes
    // edits, so this is "board".
    engine::GameObject* board = self.parent();
    switch (edit) {
      case Edit::CreateSiblings:  // enough to move the list in memory
        for (int i = 0; i < 64; ++i) AddProbe(world.CreateObject("new", board), j, "new");
        break;
      case Edit::ReparentSibling:
        // "other" may already be gone when the edit runs during a teardown; the edit then changes
        // nothing but still counts as made.
        if (auto* other = world.FindObject("other")) board->FindChild("cell2")->SetParent(other);
        break;
      case Edit::ReparentSelf: self.SetParent(nullptr); break;
      case Edit::DestroySibling: world.Destroy(board->FindChild("cell1")); break;
      case Edit::SurviveLoad: world.DontDestroyOnLoad(&self); break;
      case Edit::LoadSceneNow: world.LoadSceneNow("Other"); break;
    }
  };
  // OnDestroy covers Unload and DestroyParent. The two ForEach walks end up with it too but
  // install no hook, as `hooked` is false for them.
  const char* trigger = walk == Walk::SceneBuild || walk == Walk::SwitchOn ? "OnEnable"
                        : walk == Walk::SwitchOff                        ? "OnDisable"
                        : walk == Walk::Tap                              ? "OnTap"
                                                                         : "OnDestroy";
  bool hooked = walk != Walk::ForEachObject && walk != Walk::ForEachComponent;
  world.RegisterScene("Board", [&](engine::World& w) {
    auto* board = w.CreateObject("board");
    for (int i = 0; i < 3; ++i) {
      auto* probe = AddProbe(w.CreateObject("cell" + std::to_string(i), board), j, "cell" + std::to_string(i));
      if (i == 0 && hooked)
        probe->onHook = [&, trigger](Probe& p, std::string_view hook) {
          if (hook == trigger) doEdit(*p.gameObject());
        };
    }
    AddProbe(w.CreateObject("other"), j, "other");
  });
  world.RegisterScene("Other", [](engine::World& w) { w.CreateObject("elsewhere"); });
  // Builds nothing, so loading it exercises the teardown of "Board" alone.
  world.RegisterScene("Empty", [](engine::World&) {});

  // For this walk the load below is itself the step under test. The others are armed later, as
  // SwitchOn would otherwise spend its single edit on the OnEnable calls of this load.
  if (walk == Walk::SceneBuild) armed = true;
  world.LoadSceneNow("Board");
  world.Step(0.1f);
  // May be null in the SceneBuild case: an edit that asks for "Other" has replaced "Board" by the
  // end of the step above.
  engine::GameObject* board = world.FindObject("board");
  ASSERT_TRUE(board || walk == Walk::SceneBuild) << "the walk of the build has run already";
  // Done while still unarmed, so that switching the board on again below is what triggers the
  // edit.
  if (walk == Walk::SwitchOn) board->SetActive(false);
  armed = true;
  switch (walk) {
    case Walk::ForEachObject:
      world.ForEachObject([&](engine::GameObject& o) {
        visits.push_back(&o);
        if (o.name() == "cell0") doEdit(o);
      });
      break;
    case Walk::ForEachComponent:
      world.ForEachComponent([&](engine::Component& c) {
        visits.push_back(c.gameObject());
        if (c.gameObject()->name() == "cell0") doEdit(*c.gameObject());
      });
      break;
    case Walk::SceneBuild: break;
    case Walk::SwitchOn: board->SetActive(true); break;
    case Walk::SwitchOff: board->SetActive(false); break;
    case Walk::Unload: world.LoadSceneNow("Empty"); break;
    // Only marks the board; its OnDestroy hooks, and with them the edit, run at the end of the
    // next Step.
    case Walk::DestroyParent: world.Destroy(board); break;
    case Walk::Tap: world.Tap(board->FindChild("cell0")); break;
  }
  // The first step carries out queued destruction and scene changes; the second runs a full frame
  // over what they left and finishes work queued at the end of the first.
  world.Step(0.1f);
  world.Step(0.1f);

  // Without this a trigger that did not fire would let the remaining checks pass on an untouched
  // tree.
  EXPECT_TRUE(edited) << "the edit ran";
  EXPECT_EQ(TreeFault(world), "");
  // No object here carries more than one component, so a repeat means a real second visit in the
  // component walk too. Walks driven by hooks leave `visits` empty.
  EXPECT_EQ(std::set(visits.begin(), visits.end()).size(), visits.size()) << "an object visited twice";
  if (edit == Edit::LoadSceneNow) {
    // Holds for Unload as well: the request for "Other" made during the load of "Empty" is carried
    // out after it and wins.
    EXPECT_EQ(world.activeScene()->name(), "Other") << "the switch happens, at the end of the frame at the latest";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Scene 'Other' is loaded at the end of the frame: the objects are being walked."));
    EXPECT_NE(world.FindObject("elsewhere"), nullptr);
  }
  // In the two excluded walks the board is being destroyed, so new children under it are not
  // expected to remain.
  if (edit == Edit::CreateSiblings && walk != Walk::Unload && walk != Walk::DestroyParent) {
    // Inactive probes must be included, because SwitchOff leaves the board off and the 64 new
    // cells under it inactive.
    auto fresh = world.FindObjectsOfType<Probe>(true);
    EXPECT_EQ(std::count_if(fresh.begin(), fresh.end(), [](Probe* p) { return p->tag == "new"; }), 64);
  }
}

// Crosses 8 walks with 6 edits into 48 tests, with names such as OnTap_ReparentSelf.
INSTANTIATE_TEST_SUITE_P(
    AllWalks, TreeEditDuringWalk,
    ::testing::Combine(::testing::Values(Walk::ForEachObject, Walk::ForEachComponent, Walk::SceneBuild, Walk::SwitchOn,
                                         Walk::SwitchOff, Walk::Unload, Walk::DestroyParent, Walk::Tap),
                       ::testing::Values(Edit::CreateSiblings, Edit::ReparentSibling, Edit::ReparentSelf,
                                         Edit::DestroySibling, Edit::SurviveLoad, Edit::LoadSceneNow)),
    [](const auto& info) { return WalkName(std::get<0>(info.param)) + "_" + EditName(std::get<1>(info.param)); });

// ---------------------------------------------------------------------------
// A hook that throws inside a creation or switch step. The rule: it counts as
// run, the step goes on to its end, and the failure passes to whoever asked
// for the step (logged when the engine drives it, as a scene build).

enum class Entry { SceneBuild, AddComponent, SetActive, SetEnabled, SetActiveOff, SetEnabledOff };

// `hook` must match the text that Probe passes to Log, since it selects the hook that throws and
// is also searched for in the journal and the log.
struct ThrowCase {
  const char* name;
  const char* hook;
  Entry entry;
};

class ThrowingHook : public ::testing::TestWithParam<ThrowCase> {};

// "x" under the active root "p" holds the thrower "t" and, after it, "s";
// "g" is a child of "x". Every step must leave all of them in a whole state.
TEST_P(ThrowingHook, CountsAsRunAndTheStepCompletes) {
  const ThrowCase& tc = GetParam();
  bool switchOff = tc.entry == Entry::SetActiveOff || tc.entry == Entry::SetEnabledOff;
  Journal j;
  engine::LogCapture log;
  engine::World world;
  engine::GameObject *x = nullptr, *g = nullptr;
  Probe *t = nullptr, *s = nullptr, *gp = nullptr;
  // If AddComponent throws, the assignment does not happen and `t` stays null, which is why the
  // AddComponent case looks the probe up afterwards.
  auto addThrower = [&](bool enabled) {
    t = x->AddComponent<Probe>([&](Probe& p) {
      p.journal = &j;
      p.tag = "t";
      p.failIn = tc.hook;
      if (!enabled) p.SetEnabled(false);
    });
  };
  // Builds the same tree for all entries. "x" is switched off before it gets components, so that
  // for SetActive no hook runs early. In the AddComponent case the thrower is left out here and
  // added last, after "s" and "g".
  auto build = [&](engine::World& w, bool withThrower) {
    x = w.CreateObject("x", w.CreateObject("p"));
    if (tc.entry == Entry::SetActive) x->SetActive(false);
    if (withThrower) addThrower(tc.entry != Entry::SetEnabled);
    s = AddProbe(x, j, "s");
    g = w.CreateObject("g", x);
    gp = AddProbe(g, j, "g");
  };

  std::string failure;
  // An empty `failure` afterwards means the step threw nothing.
  auto capture = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  switch (tc.entry) {
    case Entry::SceneBuild:
      world.RegisterScene("S", [&](engine::World& w) { build(w, true); });
      // Called without capture: a scene build must log the failure itself, and an exception
      // escaping here would fail the test.
      world.LoadSceneNow("S");
      break;
    case Entry::AddComponent:
      build(world, false);
      capture([&] { addThrower(true); });
      for (auto& c : x->components())  // the throw kept AddComponent's answer from us
        if (auto* p = dynamic_cast<Probe*>(c.get()); p && p->tag == "t") t = p;
      break;
    case Entry::SetActive:
      build(world, true);
      EXPECT_TRUE(j.calls.empty()) << "nothing runs on an inactive object";
      capture([&] { x->SetActive(true); });
      break;
    case Entry::SetEnabled:
      build(world, true);
      capture([&] { t->SetEnabled(true); });
      break;
    case Entry::SetActiveOff:
      build(world, true);
      capture([&] { x->SetActive(false); });
      break;
    case Entry::SetEnabledOff:
      build(world, true);
      capture([&] { t->SetEnabled(false); });
      break;
  }
  ASSERT_NE(t, nullptr);

  std::string expected = std::string("boom in ") + tc.hook;
  if (tc.entry == Entry::SceneBuild) {
    EXPECT_EQ(failure, "");
    auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string(tc.hook) + " of "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(expected), std::string::npos) << errors[0];
  } else {
    EXPECT_EQ(failure, expected) << "the failure passes to the caller";
    // A failure handed to the caller is not logged as well, so it is reported in one place.
    EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  }
  auto calls = j.Take();
  // One entry proves both that the hook ran and that the step did not retry it after the throw.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("t.") + tc.hook), 1) << "the failing hook ran once";

  if (switchOff) {
    EXPECT_FALSE(t->isActiveAndEnabled()) << "a failed OnDisable still counts";
    // SetEnabledOff switches off the component alone, so the checks on "x", its other probe and
    // its child apply just to switching the object off.
    if (tc.entry == Entry::SetActiveOff) {
      EXPECT_FALSE(x->activeSelf());
      EXPECT_FALSE(g->activeInHierarchy()) << "the child followed";
      EXPECT_FALSE(s->isActiveAndEnabled());
      EXPECT_FALSE(gp->isActiveAndEnabled());
    }
  } else {
    EXPECT_TRUE(x->activeSelf());
    EXPECT_TRUE(x->activeInHierarchy());
    EXPECT_TRUE(g->activeInHierarchy()) << "the child followed";
    EXPECT_TRUE(t->isActiveAndEnabled()) << "a failed hook still counts as run";
    EXPECT_TRUE(s->isActiveAndEnabled());
    EXPECT_TRUE(gp->isActiveAndEnabled());
    // Asking again finds the step done: nothing runs twice, nothing throws.
    EXPECT_NO_THROW(x->SetActive(true));
    EXPECT_NO_THROW(t->SetEnabled(true));
    EXPECT_TRUE(j.Take().empty());
    // No frame has run yet, so all Starts are still due. The thrower fails in Awake or OnEnable
    // here, not in Start or Update, and must get both like its neighbours.
    world.Step(0.1f);
    calls = j.Take();
    // Calls are counted rather than compared as a list, because the thrower's place among the
    // components differs between entries.
    for (const char* want : {"t.Start", "s.Start", "g.Start", "t.Update", "s.Update", "g.Update"})
      EXPECT_EQ(std::count(calls.begin(), calls.end(), want), 1) << want;
  }
  EXPECT_EQ(TreeFault(world), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryEntryPoint, ThrowingHook,
    ::testing::Values(ThrowCase{"AwakeInSceneBuild", "Awake", Entry::SceneBuild},
                      ThrowCase{"OnEnableInSceneBuild", "OnEnable", Entry::SceneBuild},
                      ThrowCase{"AwakeInAddComponent", "Awake", Entry::AddComponent},
                      ThrowCase{"OnEnableInAddComponent", "OnEnable", Entry::AddComponent},
                      ThrowCase{"AwakeInSetActive", "Awake", Entry::SetActive},
                      ThrowCase{"OnEnableInSetActive", "OnEnable", Entry::SetActive},
                      // Awake ran when the component was added; only OnEnable is left to SetEnabled.
                      ThrowCase{"OnEnableInSetEnabled", "OnEnable", Entry::SetEnabled},
                      ThrowCase{"OnDisableInSetActive", "OnDisable", Entry::SetActiveOff},
                      ThrowCase{"OnDisableInSetEnabled", "OnDisable", Entry::SetEnabledOff}),
    [](const auto& info) { return std::string(info.param.name); });

// Only components with an Update of their own are updated, but one inherited
// from a base between them and Component counts as their own.
class SpinBase : public engine::Component {
 public:
  void Update() override { ++updates; }
  int updates = 0;
};
// Declares no Update itself, so a check that looked at just the most derived class would miss the
// inherited one.
class SpinKind : public SpinBase {};
class StartOnly : public engine::Component {
 public:
  void Start() override { ++starts; }
  int starts = 0;
};

TEST(Lifecycle, InheritedUpdateAndStartRunWithoutAnOwnOverride) {
  engine::World world;
  auto* o = world.CreateObject("a");
  auto* spin = o->AddComponent<SpinKind>();
  auto* starter = o->AddComponent<StartOnly>();
  // Both components exist before the first frame, so three frames give three Updates, while Start
  // runs in the first frame and not again.
  world.RunFrames(3, 0.1f);
  EXPECT_EQ(spin->updates, 3);
  EXPECT_EQ(starter->starts, 1);
}
