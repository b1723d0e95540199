/*
 * Tests how a world loads assets and runs work posted by other threads. Workers read and decode in
 * real time, and a load counts as done only once a call to Step hands it over, so the tests
 * alternate between stepping and waiting. A probe asset type reports to one process-wide control
 * object, whose gate can hold decoders in place while a test releases handles or destroys owners.
 * A closed gate has to be opened before the world ends, because the world's destructor waits for
 * decodes that have started. The last tests cover the main-thread queue and the separation of two
 * worlds.
 */
#include "engine/assets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/main_thread.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using engine::AsyncStatus;

// An asset type whose decoder counts its calls and can be held at a gate, so
// a test can keep a load in flight for as long as it needs.
struct Probe {
  std::string text;
};

// One mutex guards all three fields, and one condition variable serves both directions: tests wait
// on it for decoders to arrive, decoders wait on it for the gate to open.
struct ProbeControl {
  std::mutex mutex;
  std::condition_variable changed;
  bool gated = false;
  int entered = 0;   // decoders that started
  int finished = 0;  // decoders that returned

  // Wakes nobody, so it may only be called while no decoder is waiting at the gate.
  void Reset() {
    std::lock_guard lock(mutex);
    gated = false;
    entered = finished = 0;
  }
  // The flag changes under the mutex, so a decoder that has just checked it and is about to sleep
  // cannot miss the change. Closing the gate affects only decoders that reach it afterwards.
  void Gate(bool on) {
    {
      std::lock_guard lock(mutex);
      gated = on;
    }
    changed.notify_all();
  }
  // Gives up after ten seconds and returns false, so a load that never starts fails the test
  // instead of hanging it.
  bool WaitEntered(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return entered >= n; });
  }
  int Finished() {
    std::lock_guard lock(mutex);
    return finished;
  }
  int Entered() {
    std::lock_guard lock(mutex);
    return entered;
  }
};

// The decoder is a static function that is handed nothing from the test, so the two can only meet
// in shared state. It outlives each test, which is why the fixture resets it.
ProbeControl& Control() {
  static ProbeControl control;
  return control;
}

}  // namespace

// A specialization has to stand in a namespace that encloses the template's own, so the unnamed
// namespace is closed around it. It must also come before the first load of a Probe.
template <>
struct engine::AssetDecoder<Probe> {
  static std::shared_ptr<Probe> Decode(std::string bytes, const std::string&) {
    // The call is counted before the wait, so a test can tell that a decoder is being held.
    // Waiting gives the mutex back, which lets several decoders stand at the gate together.
    auto& c = Control();
    std::unique_lock lock(c.mutex);
    ++c.entered;
    c.changed.notify_all();
    c.changed.wait(lock, [&] { return !c.gated; });
    ++c.finished;
    return std::make_shared<Probe>(Probe{std::move(bytes)});
  }
};

namespace {

// Loads complete on worker threads in real time; frames hand them over.
template <class... Handles>
bool StepUntilDone(engine::World& world, const Handles&... handles) {
  // A steady clock, so a change of the system time can neither cut the wait short nor stretch it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Goes on until every handle is done. The short sleep after each frame leaves the workers time
  // to run instead of spinning through frames.
  while (!(handles.IsDone() && ...)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    world.Step(0.01f);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Control().Reset();
    world_.application().SetContentPath(content_.path());
    std::filesystem::create_directories(content_ / "Data");
  }
  // Runs before the members are destroyed. If an assertion left the test early with the gate
  // closed, the world's destructor would otherwise wait for good.
  void TearDown() override { Control().Gate(false); }
  void Write(const std::string& address, std::string_view bytes) { test::WriteBytes(content_ / address, bytes); }

  // Declared before the world, so it is destroyed after it: loads still running at the end keep
  // their folder.
  test::TempDir content_;
  engine::World world_;
};

struct LoadCase {
  const char* name;
  std::string address;
  bool asJson;
  AsyncStatus status;
  std::string text;  // the text read, or the error
};

TEST_F(AssetsTest, EachAddressLoadsOrFailsWithItsReason) {
  Write("Data/x.txt", "hello");
  Write("Data/pack.asset", R"({"levels": [1, 2]})");
  Write("Data/bad.asset", "{ not json");
  ASSERT_EQ(::mkfifo((content_ / "Data/pipe").c_str(), 0600), 0);  // would block a reader for good
  const std::vector<LoadCase> cases = {
      {"a text file", "Data/x.txt", false, AsyncStatus::Succeeded, "hello"},
      {"a JSON file", "Data/pack.asset", true, AsyncStatus::Succeeded, R"({"levels":[1,2]})"},
      {"a missing file", "Data/none.txt", false, AsyncStatus::Failed, "no asset at address 'Data/none.txt'"},
      {"a file that does not decode", "Data/bad.asset", true, AsyncStatus::Failed,
       "the asset at address 'Data/bad.asset' cannot be decoded: "},
      {"a folder", "Data", false, AsyncStatus::Failed, "the asset at address 'Data' is not a file"},
      {"a pipe", "Data/pipe", false, AsyncStatus::Failed, "the asset at address 'Data/pipe' is not a file"},
      {"climbing out", "../etc/passwd", false, AsyncStatus::Failed, "invalid address '../etc/passwd'"},
      {"absolute", "/etc/passwd", false, AsyncStatus::Failed, "invalid address '/etc/passwd'"},
      {"empty", "", false, AsyncStatus::Failed, "invalid address ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    AsyncStatus status = AsyncStatus::None;
    std::string error;
    // The asset type is a template argument fixed at compile time, so the table can only choose
    // between two written-out loads.
    if (c.asJson) {
      auto h = world_.assets().Load<nlohmann::json>(c.address);
      ASSERT_TRUE(StepUntilDone(world_, h));
      status = h.Status();
      error = h.Error();
      // A failed load has a null result, which leaves the text empty. dump() writes no spaces, so
      // "[1, 2]" in the file comes back as "[1,2]".
      if (h.Result()) got = h.Result()->dump();
    } else {
      auto h = world_.assets().Load<std::string>(c.address);
      EXPECT_FALSE(h.IsDone()) << "every load completes in a frame, never inside the call";
      ASSERT_TRUE(StepUntilDone(world_, h));
      status = h.Status();
      error = h.Error();
      if (h.Result()) got = *h.Result();
    }
    EXPECT_EQ(status, c.status);
    if (c.status == AsyncStatus::Succeeded) {
      EXPECT_EQ(got, c.text);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(got, "");
      // Only the start is compared: after "cannot be decoded: " comes a reason whose wording is
      // not fixed here.
      EXPECT_EQ(error.substr(0, c.text.size()), c.text);
    }
  }
  EXPECT_EQ(world_.assets().heldCount(), 0u) << "handles that went out of scope let go of their loads";
}

TEST_F(AssetsTest, LoadsOfOneAddressShareOneOperationUntilTheLastHolderReleases) {
  Write("Data/p.txt", "shared");
  auto a = world_.assets().Load<Probe>("Data/p.txt");
  auto b = world_.assets().Load<Probe>("Data/p.txt");
  auto text = world_.assets().Load<std::string>("Data/p.txt");  // another type is another asset
  // Three handles but two loads: a and b share one, while the string load of the same address
  // counts separately.
  EXPECT_EQ(world_.assets().heldCount(), 2u);
  ASSERT_TRUE(StepUntilDone(world_, a, b, text));
  EXPECT_EQ(Control().Finished(), 1) << "read and decoded once";
  ASSERT_NE(a.Result(), nullptr);
  EXPECT_EQ(a.Result().get(), b.Result().get());
  EXPECT_EQ(a.Result()->text, "shared");

  auto c = world_.assets().Load<Probe>("Data/p.txt");
  EXPECT_TRUE(c.IsDone()) << "a held result is handed out at once";
  EXPECT_EQ(c.Result().get(), a.Result().get());

  // A weak pointer watches the asset without holding it, so it shows exactly when the last holder
  // lets go.
  std::weak_ptr<Probe> asset = a.Result();
  a.Release();
  a.Release();  // once per hold, whichever copy and however often
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(a.Result(), nullptr);
  EXPECT_NE(b.Result(), nullptr) << "the other holders keep it";
  b.Release();
  // Three holds existed: a, b and c. Had the second release of a counted as well, the release of b
  // would have brought them to zero and the asset would be gone here.
  EXPECT_FALSE(asset.expired());
  { auto last = std::move(c); }  // dropping the last copy of a handle releases it too
  EXPECT_TRUE(asset.expired()) << "the last holder took the asset with it";
  text.Release();
  EXPECT_EQ(world_.assets().heldCount(), 0u);

  auto again = world_.assets().Load<Probe>("Data/p.txt");
  EXPECT_FALSE(again.IsDone());
  ASSERT_TRUE(StepUntilDone(world_, again));
  EXPECT_EQ(Control().Finished(), 2) << "released, so loaded afresh";
}

TEST_F(AssetsTest, AFailedLoadIsNotHandedToTheNextLoad) {
  auto missing = world_.assets().Load<std::string>("Data/late.txt");
  ASSERT_TRUE(StepUntilDone(world_, missing));
  EXPECT_EQ(missing.Status(), AsyncStatus::Failed);
  Write("Data/late.txt", "here now");
  // The failed handle is still held at this point, so sharing by address alone would hand its
  // failure out again.
  auto retry = world_.assets().Load<std::string>("Data/late.txt");
  ASSERT_TRUE(StepUntilDone(world_, retry));
  EXPECT_EQ(retry.Status(), AsyncStatus::Succeeded);
  EXPECT_EQ(*retry.Result(), "here now");
  EXPECT_EQ(missing.Status(), AsyncStatus::Failed) << "the old holder keeps what it saw";
}

// Adds nothing of its own; it gives callbacks and routines a component whose life they can be tied
// to.
class Owner : public engine::Component {};

TEST_F(AssetsTest, CompletionsRunForLiveHoldersAndOwnersOnly) {
  Write("Data/p.txt", "x");
  Control().Gate(true);
  std::vector<std::string> calls;
  // Two holds on one operation. Releasing the second must silence its own callback while the load
  // goes on for the first.
  auto kept = world_.assets().Load<Probe>("Data/p.txt");
  auto released = world_.assets().Load<Probe>("Data/p.txt");
  auto* owner = world_.CreateObject("owner")->AddComponent<Owner>();
  kept.OnCompleted([&](const engine::AssetHandle<Probe>& h) { calls.push_back("kept:" + h.Result()->text); });
  kept.OnCompleted(*owner, [&](const engine::AssetHandle<Probe>&) { calls.push_back("owned"); });
  released.OnCompleted([&](const engine::AssetHandle<Probe>&) { calls.push_back("released"); });
  released.Release();
  world_.Destroy(owner->gameObject());
  // The gate is still closed, so the load cannot complete in this frame and the owner is certainly
  // gone before any callback is due.
  world_.Step(0.01f);  // the owner goes at the end of this frame
  Control().Gate(false);
  ASSERT_TRUE(StepUntilDone(world_, kept));
  EXPECT_EQ(calls, (std::vector<std::string>{"kept:x"}));

  kept.OnCompleted([&](const engine::AssetHandle<Probe>&) { calls.push_back("late"); });
  EXPECT_EQ(calls.back(), "late") << "asked after the end: called at once";
}

TEST_F(AssetsTest, WaitingForTheWorkersHandsEveryLoadOverInTheNextFrame) {
  for (const char* name : {"Data/a", "Data/b", "Data/c"}) Write(name, name);
  Control().Gate(true);
  std::vector<engine::AssetHandle<Probe>> handles;
  for (const char* name : {"Data/a", "Data/b", "Data/c"}) handles.push_back(world_.assets().Load<Probe>(name));
  ASSERT_TRUE(Control().WaitEntered(1));
  EXPECT_FALSE(world_.assets().WaitForWorkers(20ms)) << "a decoder is held at the gate";
  Control().Gate(false);
  ASSERT_TRUE(world_.assets().WaitForWorkers(10s));
  EXPECT_EQ(Control().Finished(), 3);
  // A single frame with no retry: stepping until done would hide a load that was handed over one
  // frame late.
  world_.Step(0.01f);
  for (auto& h : handles) EXPECT_TRUE(h.IsDone()) << h.Address() << " was not handed over in the frame after the wait";
  EXPECT_TRUE(world_.assets().WaitForWorkers(0ms)) << "nothing left to wait for";
}

TEST_F(AssetsTest, ARoutineWaitsForALoad) {
  Write("Data/p.txt", "waited");
  auto* owner = world_.CreateObject("owner")->AddComponent<Owner>();
  std::string seen;
  auto handle = world_.assets().Load<std::string>("Data/p.txt");
  // The lambda captures nothing and takes its data as parameters, because parameters are kept in
  // the coroutine's frame while captures would vanish with the temporary lambda at the end of this
  // statement. The string is passed by reference and outlives the wait.
  owner->StartCoroutine([](engine::AssetHandle<std::string> h, std::string& out) -> engine::Routine {
    using engine::operator co_await;
    co_await h;
    out = *h.Result();
  }(handle, seen));
  // Waits for the text rather than for the handle, since a finished load does not yet mean that
  // the routine has resumed.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) world_.Step(0.01f);
  EXPECT_EQ(seen, "waited");
}

TEST(AssetsShutdown, TheWorldsEndWaitsForLoadsInFlightAndCallsNothingBack) {
  test::TempDir content;
  for (const char* name : {"a", "b", "c"}) test::WriteBytes(content / name, name);
  Control().Reset();
  Control().Gate(true);
  bool called = false;
  // Declared outside the world's block so that these handles outlive the world they came from.
  std::optional<engine::AssetHandle<Probe>> inFlight, queued;
  std::thread opener;
  {
    engine::World world;
    world.application().SetContentPath(content.path());
    inFlight = world.assets().Load<Probe>("a");
    auto other = world.assets().Load<Probe>("b");
    queued = world.assets().Load<Probe>("c");  // both workers are busy: this one waits its turn
    inFlight->OnCompleted([&](const engine::AssetHandle<Probe>&) { called = true; });
    // Without this wait the world could end before both decoders had started, and the counts below
    // would depend on timing.
    ASSERT_TRUE(Control().WaitEntered(engine::Assets::kWorkers));
    // The world's destructor blocks this thread until the held decoders return, so another thread
    // has to open the gate. The delay lets the destructor get under way first.
    opener = std::thread([] {
      std::this_thread::sleep_for(50ms);
      Control().Gate(false);
    });
  }  // the world ends while both decoders are held
  opener.join();
  EXPECT_EQ(Control().Finished(), Control().Entered()) << "every started decode ended before the world did";
  EXPECT_EQ(Control().Entered(), engine::Assets::kWorkers) << "the queued load never started";
  EXPECT_FALSE(called);
  // The first load was decoded to the end, yet no frame handed it over, so it fails with the same
  // words as the one that never started.
  for (auto* h : {&*inFlight, &*queued}) {
    EXPECT_TRUE(h->IsDone());
    EXPECT_EQ(h->Status(), AsyncStatus::Failed);
    EXPECT_EQ(h->Error(), "asset loading has stopped");
    h->Release();  // safe after the world is gone
  }
}

TEST(MainThreadQueue, WorkersPostToTheirWorldAndItRunsEverythingOnTheMainThread) {
  constexpr int kThreads = 4, kPosts = 250;
  engine::World world;
  engine::World other;  // a second world sees none of it
  const auto mainId = std::this_thread::get_id();
  // Filled without a lock, which is sound only because the posted functions all run on the thread
  // that calls Step.
  std::vector<std::vector<int>> seen(kThreads);
  bool offMain = false;
  int otherRuns = 0;
  other.mainThread().Post([&] { ++otherRuns; });
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t, poster = world.mainThread().poster()] {
        for (int i = 0; i < kPosts; ++i)
          EXPECT_TRUE(poster.Post([&, t, i] {
            offMain |= std::this_thread::get_id() != mainId;
            seen[t].push_back(i);
          }));
      });
    // Joining first makes the count below exact: 4 × 250 = 1000 waiting posts.
    for (auto& w : workers) w.join();
  }
  EXPECT_EQ(world.mainThread().pending(), static_cast<size_t>(kThreads * kPosts));
  // The outer function runs in the next frame and posts the inner one from there. The -1 must
  // therefore be missing after the first step and present after the second.
  world.mainThread().Post([&] { world.mainThread().Post([&] { seen[0].push_back(-1); }); });
  world.Step(0.01f);
  EXPECT_FALSE(offMain);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts)) << "a post made while draining waits for the next frame";
    // Order is promised within one posting thread; how the threads interleave is not checked.
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[t][i], i) << "in posting order";
  }
  EXPECT_EQ(otherRuns, 0);
  world.Step(0.01f);
  EXPECT_EQ(seen[0].back(), -1);
  other.Step(0.01f);
  EXPECT_EQ(otherRuns, 1);
}

TEST(MainThreadQueue, APostAfterItsWorldEndedIsRefusedAndNeverRuns) {
  engine::MainThreadQueue::Poster poster;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> pendingToken = token;
  {
    engine::World world;
    poster = world.mainThread().poster();
    // The waiting function owns a copy of the token. Once the local pointer is reset, the token
    // can only expire if the queue has destroyed that function.
    EXPECT_TRUE(poster.Post([token] { ++*token; }));  // still waiting when the world ends
  }
  token.reset();
  EXPECT_TRUE(pendingToken.expired()) << "the world's end dropped what was waiting";
  bool ran = false;
  std::thread late([&] { EXPECT_FALSE(poster.Post([&] { ran = true; })); });
  late.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(poster);
}

TEST(Application, EachWorldHasItsOwnFacts) {
  // The first world is given its own values before the second exists, so anything kept in shared
  // state would show up in the second.
  engine::World first;
  first.application().SetContentPath("/content/one");
  first.application().SetSystemLanguage(engine::SystemLanguage::Japanese);
  first.application().SetDevelopment(true);
  first.application().SetTargetFrameRate(30);
  first.application().Quit();
  engine::World second;
  EXPECT_EQ(second.application().contentPath(), std::filesystem::path());
  EXPECT_FALSE(second.application().isDevelopmentBuild());
  EXPECT_EQ(second.application().targetFrameRate(), 300);
  EXPECT_FALSE(second.application().quitRequested());
  EXPECT_EQ(first.assets().Resolve("Data/x"), std::filesystem::path("/content/one/Data/x"));
  // With no content path set, the address stays relative as it was given.
  EXPECT_EQ(second.assets().Resolve("Data/x"), std::filesystem::path("Data/x"));
  EXPECT_EQ(first.application().systemLanguage(), engine::SystemLanguage::Japanese);
}

}  // namespace
