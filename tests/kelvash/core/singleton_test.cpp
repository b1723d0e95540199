/*
 * Checks how a singleton base class finds, creates and gives up the manager of a type. Instance()
 * looks for an active manager in the world first and otherwise creates an object named
 * "(singleton) " plus kTypeName, running the manager's Awake before it returns. Each test builds
 * its own engine world, but the static data of the managers below lives for the whole process.
 * Tests that depend on awakes or fail therefore set them first, and the quitting test uses a type
 * of its own.
 */
#include "kelvash/core/singleton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace test_managers {

struct PlainManager : kelvash::core::Singleton<PlainManager> {
  static constexpr std::string_view kTypeName = "kelvash.test.PlainManager";
  static inline int awakes = 0;
  static inline std::string nameDuringAwake;
  void Awake() override {
    ++awakes;
    nameDuringAwake = gameObject()->name();
  }
};

struct GlobalManager : kelvash::core::Singleton<GlobalManager> {
  static constexpr std::string_view kTypeName = "GlobalManager";
};

// Reaches another manager while it is being created.
struct OuterManager : kelvash::core::Singleton<OuterManager> {
  static constexpr std::string_view kTypeName = "kelvash.test.OuterManager";
  GlobalManager* inner = nullptr;
  // Runs while OuterManager::Instance() is still under way, so the nested call must get through
  // without waiting for the outer one to finish.
  void Awake() override { inner = GlobalManager::Instance(); }
};

struct FailingManager : kelvash::core::Singleton<FailingManager> {
  static constexpr std::string_view kTypeName = "kelvash.test.FailingManager";
  // Static because Instance() leaves no chance to set a field on the object before its Awake runs.
  static inline bool fail = true;
  void Awake() override {
    if (fail) throw std::runtime_error("creation failed");
  }
};

// Has a type to itself because the quitting state is read from the type and outlasts the destroyed
// manager; on a shared type it could make Instance() return null in other tests.
struct QuittingManager : kelvash::core::Singleton<QuittingManager> {
  static constexpr std::string_view kTypeName = "kelvash.test.QuittingManager";
};

}  // namespace test_managers

namespace {
using namespace test_managers;
using engine::LogLevel;

TEST(Singleton, CreatesANamedObjectOnFirstUseAndKeepsIt) {
  engine::World world;
  engine::LogCapture log;
  PlainManager::awakes = 0;
  auto* first = PlainManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PlainManager::awakes, 1) << "creation runs inside Instance";
  EXPECT_EQ(first->gameObject()->name(), "(singleton) kelvash.test.PlainManager");
  EXPECT_EQ(PlainManager::Instance(), first);
  // Compares the whole list, so the second Instance() call above must not have logged anything.
  EXPECT_EQ(log.Texts(LogLevel::Info),
            (std::vector<std::string>{"[Singleton] An instance of kelvash.test.PlainManager is needed in the scene, so "
                                      "'(singleton) kelvash.test.PlainManager (GameObject)' was created."}));
  world.Step(0.1f);
  EXPECT_EQ(PlainManager::Instance(), first);
  EXPECT_EQ(world.FindObjectsOfType<PlainManager>().size(), 1u);
}

TEST(Singleton, GlobalNamespaceTypeKeepsItsPlainName) {
  engine::World world;
  EXPECT_EQ(GlobalManager::Instance()->gameObject()->name(), "(singleton) GlobalManager");
}

TEST(Singleton, TwoInTheSceneLogTheErrorAndTheFirstServes) {
  engine::World world;
  world.RegisterScene("S", [](engine::World& w) {
    w.CreateObject("m1")->AddComponent<PlainManager>();
    w.CreateObject("m2")->AddComponent<PlainManager>();
  });
  world.LoadSceneNow("S");
  engine::LogCapture log;
  auto* m = PlainManager::Instance();
  EXPECT_EQ(m->gameObject()->name(), "m1");
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"[Singleton] Something went really wrong  - there should never be more than 1 "
                                      "singleton! Reopening the scene might fix it."}));
  EXPECT_TRUE(log.Texts(LogLevel::Info).empty()) << "no object created";
  EXPECT_EQ(world.FindObject("(singleton) kelvash.test.PlainManager"), nullptr);
}

// A found manager must not be served once its scene is gone: after each change Instance() has to
// search again, finding authored-b in B and creating a new object in Empty.
TEST(Singleton, FindsTheAuthoredOneAndANewOneAfterASceneChange) {
  engine::World world;
  world.RegisterScene("A", [](engine::World& w) { w.CreateObject("authored-a")->AddComponent<PlainManager>(); });
  world.RegisterScene("B", [](engine::World& w) { w.CreateObject("authored-b")->AddComponent<PlainManager>(); });
  world.RegisterScene("Empty", [](engine::World&) {});
  world.LoadSceneNow("A");
  EXPECT_EQ(PlainManager::Instance()->gameObject()->name(), "authored-a");
  world.LoadScene("B");
  world.Step(0.1f);
  EXPECT_EQ(PlainManager::Instance()->gameObject()->name(), "authored-b");
  world.LoadScene("Empty");
  world.Step(0.1f);
  EXPECT_EQ(PlainManager::Instance()->gameObject()->name(), "(singleton) kelvash.test.PlainManager");
}

// The scene's builder adds the manager; a component built before it in the
// same scene reaches it from its own creation, before the manager's has run.
struct EarlyReader : engine::Component {
  PlainManager* seen = nullptr;
  void Awake() override { seen = PlainManager::Instance(); }
};

// The reader is built first, yet it must see the manager added after it. That works because Awake
// waits until the builder has added both; if the reader's ran inside its AddComponent, Instance()
// would find nothing, create a second manager and log a line.
TEST(Singleton, TheManagerAScenesBuilderAddedServesFromTheStartAndAfterItMovesToTheSurvivingScene) {
  engine::World world;
  EarlyReader* reader = nullptr;
  PlainManager* authored = nullptr;
  world.RegisterScene("A", [&](engine::World& w) {
    reader = w.CreateObject("reader")->AddComponent<EarlyReader>();
    authored = w.CreateObject("authored")->AddComponent<PlainManager>();
  });
  world.RegisterScene("B", [](engine::World&) {});
  engine::LogCapture log;
  world.LoadSceneNow("A");
  EXPECT_EQ(reader->seen, authored);
  EXPECT_TRUE(log.Lines().empty()) << "nothing created";
  world.DontDestroyOnLoad(authored->gameObject());
  world.LoadScene("B");
  world.Step(0.1f);
  EXPECT_EQ(PlainManager::Instance(), authored);
  EXPECT_EQ(world.FindObjectsOfType<PlainManager>().size(), 1u);
}

TEST(Singleton, InactiveManagersAreNotFound) {
  engine::World world;
  auto* o = world.CreateObject("inactive");
  o->AddComponent<GlobalManager>();
  // Instance() passes over the inactive manager and creates another, so both exist afterwards.
  o->SetActive(false);
  auto* m = GlobalManager::Instance();
  EXPECT_NE(m->gameObject(), o);
}

TEST(Singleton, ManagerCreatingAnotherDuringItsCreation) {
  engine::World world;
  auto* outer = OuterManager::Instance();
  ASSERT_NE(outer->inner, nullptr);
  EXPECT_EQ(outer->inner, GlobalManager::Instance());
  EXPECT_EQ(outer->inner->gameObject()->name(), "(singleton) GlobalManager");
}

TEST(Singleton, FailureInCreationPassesOutAndReleasesTheLock) {
  engine::World world;
  FailingManager::fail = true;
  EXPECT_THROW(FailingManager::Instance(), std::runtime_error);
  // The lock was released: another thread gets through Instance() instead of
  // waiting forever.
  FailingManager::fail = false;
  // A second thread is needed because a recursive lock left held by this thread would still let
  // this thread back in.
  auto other = std::async(std::launch::async, [] { return FailingManager::Instance(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(other.get(), nullptr);
}

TEST(Singleton, ConcurrentFirstCallsCreateOneInstance) {
  engine::World world;
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes its own element and the vector does not move; i is
  // captured by value because the loop goes on changing it.
  std::vector<PlainManager*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = PlainManager::Instance(); });
  for (auto& t : threads) t.join();
  for (auto* m : seen) EXPECT_EQ(m, seen[0]);
  EXPECT_EQ(world.FindObjectsOfType<PlainManager>().size(), 1u);
}

// The quitting state is still set after the object is gone, so the two-flag case comes first. With
// just DontSaveInEditor and DontSaveInBuild the destroyed manager is replaced on the next call,
// while DontSave makes Instance() return null and log nothing.
TEST(Singleton, QuittingOnlyWhenTheObjectCarriesAllThreeMarks) {
  {
    engine::World world;
    auto* m = QuittingManager::Instance();
    m->gameObject()->hideFlags = engine::DontSaveInEditor | engine::DontSaveInBuild;
    world.Destroy(m->gameObject());
    world.Step(0.1f);
    EXPECT_FALSE(QuittingManager::applicationIsQuitting());
    EXPECT_NE(QuittingManager::Instance(), nullptr) << "a destroyed manager is created anew";
  }
  engine::World world;
  auto* m = QuittingManager::Instance();
  m->gameObject()->hideFlags = engine::DontSave;
  world.Destroy(m->gameObject());
  world.Step(0.1f);
  EXPECT_TRUE(QuittingManager::applicationIsQuitting());
  engine::LogCapture log;
  EXPECT_EQ(QuittingManager::Instance(), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
