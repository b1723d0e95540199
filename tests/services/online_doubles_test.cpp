// The online services' shared pieces and their scripted doubles: path keys,
// the process-wide slots, completions on a worker thread (never inside the
// call, never on the main thread) and the SDK's callbacks in a later frame.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "services/auth.h"
#include "services/cloud_database.h"
#include "services/testing/scripted_auth.h"
#include "services/testing/scripted_cloud_database.h"
#include "services/testing/scripted_social.h"
#include "services/social.h"
#include "services/internal/task_worker.h"

namespace {

using services::auth::ScriptedAuth;
using services::auth::SignInResult;
using services::auth::User;
using services::clouddb::GetResult;
using services::clouddb::Reference;
using services::clouddb::ScriptedDatabase;
using services::social::ScriptedSocial;

// Checks every key twice, with IsValidKey and through the reference Child builds, so the two can't
// drift apart. The length bound is 768 bytes: a key of 768 passes and one of 769 is refused.
TEST(DatabaseKey, OnlyAWholeSegmentIsAValidKey) {
  struct Case {
    std::string key;
    bool valid;
  };
  // The NUL case gives its length, 3, because a string built from the literal alone would end at
  // the NUL and become the valid key "a".
  const std::vector<Case> cases = {
      {"scripted-user-1", true},
      {"Zk3QnP9x_uid", true},
      {"élève", true},  // bytes above 0x7F are fine
      {std::string(768, 'a'), true},
      {std::string(769, 'a'), false},
      {"", false},
      {"a/b", false},
      {"..", false},
      {"a.b", false},
      {"a#b", false},
      {"$uid", false},
      {"a[0]", false},
      {"a]", false},
      {std::string("a\0b", 3), false},
      {"a\nb", false},
      {"a\x1f", false},
      {"a\x7f", false},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that a failure on the 768 and 769 byte keys doesn't flood the output.
    SCOPED_TRACE(c.key.substr(0, 40));
    EXPECT_EQ(services::clouddb::IsValidKey(c.key), c.valid);
    // Child takes a bad key without throwing. The reference it returns carries the fault, and
    // Valid() reports it.
    EXPECT_EQ(Reference("users").Child(c.key).Valid(), c.valid);
  }
}

TEST(DatabaseReference, ChildrenNameTheirPathAndLeaveTheParentAlone) {
  Reference users("users");
  Reference player = users.Child("u1");
  EXPECT_EQ(users.Path(), "users");
  EXPECT_EQ(player.Path(), "users/u1");
  EXPECT_EQ(player.key(), "u1");
  EXPECT_EQ(player.Child("coins").Path(), "users/u1/coins");
  // Still one key after several Child calls: Child returns a new reference and adds nothing to the
  // one it is called on.
  EXPECT_EQ(users.keys().size(), 1u);
  // Equality goes by the path's content, so two references built separately for the same path are
  // equal.
  EXPECT_EQ(player, Reference("users").Child("u1"));
  EXPECT_NE(player, users);
}

// The slots are process-wide, so this test needs them empty when it starts and empties them again
// before it ends. A double left behind would be seen by whichever test runs next in the same
// process.
TEST(OnlineSlots, NothingInstalledMeansNotAvailableAndTheLastOneSetCounts) {
  EXPECT_EQ(services::auth::Auth(), nullptr);
  EXPECT_EQ(services::clouddb::Database(), nullptr);
  EXPECT_EQ(services::social::Social(), nullptr);
  auto auth = std::make_shared<ScriptedAuth>();
  auto db = std::make_shared<ScriptedDatabase>();
  engine::MainThreadQueue queue;
  // Declared after the queue whose poster it holds, so the local pointer goes before the queue
  // does. The slot's own reference is dropped by SetSocial(nullptr) below.
  auto social = std::make_shared<ScriptedSocial>(queue.poster());
  services::auth::SetAuth(auth);
  services::clouddb::SetDatabase(db);
  services::social::SetSocial(social);
  EXPECT_EQ(services::auth::Auth(), auth);
  EXPECT_EQ(services::clouddb::Database(), db);
  EXPECT_EQ(services::social::Social(), social);
  services::auth::SetAuth(nullptr);
  services::clouddb::SetDatabase(nullptr);
  services::social::SetSocial(nullptr);
  EXPECT_EQ(services::auth::Auth(), nullptr);
  EXPECT_EQ(services::clouddb::Database(), nullptr);
  EXPECT_EQ(services::social::Social(), nullptr);
}

TEST(FacebookCredential, CarriesTheAccessTokenForTheSocialProvider) {
  ScriptedAuth auth;
  auto credential = auth.FacebookCredential("tok");
  EXPECT_EQ(credential.providerId, "facebook.com");
  EXPECT_EQ(credential.token, "tok");
  EXPECT_EQ(credential.kind, services::auth::TokenKind::AccessToken);
}

// What a completion saw, taken on the worker.
struct SignInSeen {
  SignInResult result;
  std::thread::id thread;
  // CurrentUser() as read inside the completion. Reading it later on the test's thread would not
  // prove that the user was set before the completion ran.
  std::optional<User> userThen;
};

// The completion runs on another thread, so a promise carries what it saw back to the test. A
// fresh double for each case keeps a user signed in by one outcome from showing up in the next.
TEST(ScriptedAuth, EachOutcomeCompletesOnTheWorkerWithTheUserAlreadySignedIn) {
  struct Case {
    SignInResult::Status status;
    bool signedIn;
  };
  const std::vector<Case> cases = {
      {SignInResult::Status::Succeeded, true},
      {SignInResult::Status::Failed, false},
      {SignInResult::Status::Cancelled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(services::auth::StatusName(c.status));
    ScriptedAuth auth;
    auth.SetUser({"a@b.c", true, "uid-7"});
    auth.SetOutcome(c.status, c.signedIn ? "" : "refused");
    std::promise<SignInSeen> seen;
    auth.SignIn(auth.FacebookCredential("tok"), [&](SignInResult r) {
      seen.set_value({r, std::this_thread::get_id(), auth.CurrentUser()});
    });
    // Blocks until the completion has run, so no Settle is needed here. A completion that never
    // came would hang the test rather than fail it.
    auto got = seen.get_future().get();
    EXPECT_EQ(got.result.status, c.status);
    EXPECT_NE(got.thread, std::this_thread::get_id());
    EXPECT_EQ(got.userThen.has_value(), c.signedIn);
    EXPECT_EQ(auth.IdToken().empty(), !c.signedIn);
    if (c.signedIn) {
      EXPECT_EQ(got.userThen->userId, "uid-7");
    }
    // The credential is recorded whatever the outcome, for refused and cancelled sign-ins too.
    ASSERT_EQ(auth.Credentials().size(), 1u);
    EXPECT_EQ(auth.Credentials()[0].token, "tok");
  }
}

// Hold lets the test look at the time between the call and its completion. Signing in takes effect
// with the completion, so there is still no user while the three calls are held.
TEST(ScriptedAuth, HeldSignInsWaitForTheReleaseAndCompleteInOrder) {
  ScriptedAuth auth;
  auth.Hold(true);
  std::vector<int> order;  // written on the worker only
  // i is captured by value because the lambdas run after the loop has ended. A reference would
  // point at a variable that is gone.
  for (int i = 0; i < 3; ++i) auth.SignIn(auth.FacebookCredential("t"), [&order, i](SignInResult) { order.push_back(i); });
  // Returns even though three sign-ins are held, so it doesn't wait for those. The second Settle,
  // after Release, is what makes it sound to read order on this thread.
  auth.Settle();
  EXPECT_EQ(auth.held(), 3u);
  EXPECT_FALSE(auth.CurrentUser());
  EXPECT_EQ(auth.Release(), 3u);
  auth.Settle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(auth.CurrentUser());
}

// Separates "no value" from "no answer": a path with nothing stored gives a Snapshot without json,
// while Failed and Cancelled give no json even though "{}" is stored there.
TEST(ScriptedDatabase, ReadsAndWritesCompleteOnTheWorkerAsScripted) {
  struct Case {
    const char* name;
    ScriptedDatabase::Get get;
    std::optional<std::string> stored;
    GetResult::Status status;
    std::optional<std::string> json;
  };
  const std::vector<Case> cases = {
      {"stored value", ScriptedDatabase::Get::Answer, "{\"coins\":7}", GetResult::Status::Snapshot, "{\"coins\":7}"},
      {"no value", ScriptedDatabase::Get::Answer, std::nullopt, GetResult::Status::Snapshot, std::nullopt},
      {"failure", ScriptedDatabase::Get::Fail, "{}", GetResult::Status::Failed, std::nullopt},
      {"cancelled", ScriptedDatabase::Get::Cancel, "{}", GetResult::Status::Cancelled, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDatabase db;
    if (c.stored) db.Put("users/u1", *c.stored);
    db.SetGet(c.get);
    std::promise<std::pair<GetResult, std::thread::id>> seen;
    db.GetOnce(Reference("users").Child("u1"),
               [&](GetResult r) { seen.set_value({std::move(r), std::this_thread::get_id()}); });
    auto [result, thread] = seen.get_future().get();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.rawJson, c.json);
    EXPECT_NE(thread, std::this_thread::get_id());
    // The read is recorded for each scripted outcome, so a failed or cancelled one can still be
    // seen to have been asked for.
    EXPECT_EQ(db.Reads(), std::vector<std::string>{"users/u1"});
  }
}

TEST(ScriptedDatabase, AWriteReplacesTheValueWhenItCompletesAndAFailedOneChangesNothing) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "working");
    ScriptedDatabase db;
    db.Put("users/u1", "old");
    db.SetWriteFails(fails);
    // Without the hold the worker could finish the write before the check for "old" below.
    db.Hold(true);
    // Atomic because the completion counts on the worker while the test reads here. A success that
    // came with an error text, or a failure without one, would raise neither counter and fail the
    // checks.
    std::atomic<int> oks{0}, errors{0};
    db.SetRawJson(Reference("users").Child("u1"), "new", [&](bool ok, std::string error) {
      // An error text comes exactly with a failure.
      if (ok && error.empty()) ++oks;
      if (!ok && !error.empty()) ++errors;
    });
    EXPECT_EQ(db.Value("users/u1"), "old");
    db.Release();
    db.Settle();
    EXPECT_EQ(db.Value("users/u1"), fails ? "old" : "new");
    EXPECT_EQ(oks.load(), fails ? 0 : 1);
    EXPECT_EQ(errors.load(), fails ? 1 : 0);
    // Writes() lists what was asked for, not what took effect: the failing write appears in it
    // although the value stays "old".
    EXPECT_EQ(db.Writes(), (std::vector<ScriptedDatabase::Write>{{"users/u1", "new"}}));
  }
}

TEST(ScriptedDatabase, APathWithABadKeyIsRefusedAndReachesNoOtherPath) {
  ScriptedDatabase db;
  db.Put("users/victim", "theirs");
  std::atomic<bool> readFailed{false}, writeFailed{false};
  // Child takes this as one segment, and the slashes make it invalid. Were it joined and resolved
  // as a path, it would lead to users/victim.
  auto bad = Reference("users").Child("me/../victim");
  db.GetOnce(bad, [&](GetResult r) { readFailed = r.status == GetResult::Status::Failed && !r.rawJson; });
  db.SetRawJson(bad, "mine", [&](bool ok, std::string) { writeFailed = !ok; });
  // Both completions must have run before the flags are read, since false would otherwise only
  // mean "not yet".
  db.Settle();
  EXPECT_TRUE(readFailed);
  EXPECT_TRUE(writeFailed);
  EXPECT_EQ(db.Value("users/victim"), "theirs");
  EXPECT_EQ(db.Value("users/me/../victim"), std::nullopt);
}

// The double posts its callbacks to the world's main thread queue, and Step runs them. Its state
// changes with the callback, so IsInitialized() is still false right after Init.
TEST(ScriptedSocial, CallbacksRunInALaterFrameOnTheMainThread) {
  engine::World world;
  ScriptedSocial sdk(world.mainThread().poster());
  int inits = 0;
  sdk.Init([&] { ++inits; }, [](bool) {});
  EXPECT_EQ(inits, 0);
  EXPECT_FALSE(sdk.IsInitialized());
  world.Step(1.0f / 60);
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(sdk.IsInitialized());

  struct Case {
    ScriptedSocial::Login login;
    bool loggedIn;
  };
  // One sdk serves the three logins, so the order matters: success comes last, because a login
  // that had already succeeded could hide what Cancel and Fail do. The token check after the loop
  // relies on it too.
  for (auto c : std::vector<Case>{{ScriptedSocial::Login::Cancel, false},
                                  {ScriptedSocial::Login::Fail, false},
                                  {ScriptedSocial::Login::Succeed, true}}) {
    sdk.login = c.login;
    int results = 0;
    sdk.LogInWithReadPermissions({"public_profile", "email"}, [&](services::social::LoginResult) { ++results; });
    EXPECT_EQ(results, 0);
    world.Step(1.0f / 60);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(sdk.IsLoggedIn(), c.loggedIn);
  }
  EXPECT_EQ(sdk.CurrentAccessToken()->userId, "scripted-fb-user");
  EXPECT_EQ(sdk.calls[1], "LogInWithReadPermissions public_profile,email");
}

TEST(ScriptedSocial, TheFriendFinderAnswersThrowsOrHasNoResultAsScripted) {
  engine::World world;
  ScriptedSocial sdk(world.mainThread().poster());
  std::vector<std::optional<services::social::FriendFinderResult>> got;
  sdk.AppRequestFriendFinder([&](auto r) { got.push_back(r); });
  // Reset before any frame has run, yet the first call still delivers its result below: the answer
  // is fixed at the call, and only its delivery waits.
  sdk.friendFinderResult.reset();
  sdk.AppRequestFriendFinder([&](auto r) { got.push_back(r); });
  sdk.friendFinderThrows = "no dialog";
  // The scripted throw happens inside the call and queues no callback, which is why got holds two
  // entries and not three.
  EXPECT_THROW(sdk.AppRequestFriendFinder([&](auto r) { got.push_back(r); }), services::social::SocialError);
  world.Step(1.0f / 60);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->rawResult, "{\"sent\":1}");
  EXPECT_FALSE(got[1].has_value());
}

// The posted callback outlives the double in the world's queue. It must notice that the double is
// gone and leave the caller's function alone.
TEST(ScriptedSocial, ACallbackPendingWhenTheDoubleGoesDoesNothing) {
  engine::World world;
  int results = 0;
  {
    ScriptedSocial sdk(world.mainThread().poster());
    sdk.LogInWithReadPermissions({"email"}, [&](services::social::LoginResult) { ++results; });
  }
  world.Step(1.0f / 60);
  EXPECT_EQ(results, 0);
}

}  // namespace

namespace {

// order and ranOn have no lock. WaitIdle and the worker's destructor are the points after which
// this thread may read them.
TEST(TaskWorker, RunsTasksInOrderOffTheCallersThreadAndOutlivesOneThatThrows) {
  engine::LogCapture log;
  std::vector<int> order;  // written on the worker only, read after WaitIdle
  std::thread::id ranOn;
  {
    services::TaskWorker worker("Test worker");
    worker.Post([&] { order.push_back(1); });
    // The worker catches this, logs it under its own name and goes on to the next task. An
    // exception that left the thread's function would end the process.
    worker.Post([] { throw std::runtime_error("broken"); });
    worker.Post([&] {
      order.push_back(2);
      ranOn = std::this_thread::get_id();
      EXPECT_TRUE(worker.OnWorker());
    });
    worker.WaitIdle();
    EXPECT_EQ(worker.pending(), 0u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(worker.OnWorker());
    // Posted with no WaitIdle after it, so the 3 can only be relied on below if the destructor
    // finishes the queue before it returns.
    worker.Post([&] { order.push_back(3); });
  }  // the destructor runs what was queued
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Test worker task failed: broken"));
}

}  // namespace
