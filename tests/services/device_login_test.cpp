// The social network's device login against the loopback server: the dialog
// shows the code and address, the polls end in a token, an expired code, a
// refusal or the player's cancel; answers arrive on the main thread.
#include "services/device_login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/graphics.h"
#include "engine/world.h"
#include "support/menu_stub.h"
#include "support/rest_backend.h"

namespace {

using namespace std::chrono_literals;
using services::online::DeviceLoginSocial;
using Answer = test::RestBackend::DeviceAnswer;
using Route = test::RestBackend::Route;
using Fault = test::RestBackend::Fault;

class DeviceLoginTest : public ::testing::Test {
 protected:
  // The user's token is the one the tests let an approved code end in, so the profile lookup can
  // find user 1001. The scene is loaded before any login, as the dialog is built in the world.
  void SetUp() override {
    server.AddSocialUser("fb-device-token", "1001", "ann@example.com");
    test::RegisterMenuStub(world);
    world.LoadSceneNow("MainMenu");
  }
  // Objects marked destroyed do not count, so null means the dialog is gone even if the walk still
  // visits it. With several live matches the last one wins.
  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    });
    return found;
  }
  std::string TextOf(const std::string& name) {
    auto* o = Find(name);
    return o ? o->GetComponent<engine::Text>()->text : "<none>";
  }
  // Runs frames until `done` or 5 s.
  template <class F>
  bool StepUntil(F done) {
    // Bounded by real time, not by a number of frames, because the answers come from a server. A
    // frame runs before each check, so `done` sees the effect of at least one step.
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      world.Step(1.0f / 60);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Starts a login whose answer lands in `results`; the callback also checks that it runs on the
  // thread that built the fixture.
  void LogIn() {
    sdk.LogInWithReadPermissions({"public_profile", "email"}, [this](services::social::LoginResult r) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      results.push_back(std::move(r));
    });
  }

  // Declared before sdk, whose initializer calls Config(). Members are destroyed in reverse, so
  // the server and the world outlive the sdk.
  test::RestBackend server;
  engine::World world;
  DeviceLoginSocial sdk{server.Config(), DeviceLoginSocial::Options{20ms, 3}};
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<services::social::LoginResult> results;
};

TEST_F(DeviceLoginTest, TheDialogShowsTheCodeAndAnApprovedCodeLogsThePlayerIn) {
  server.SetDeviceLogin(3, Answer::Approve, "fb-device-token");
  LogIn();
  EXPECT_TRUE(results.empty()) << "never inside the call";
  ASSERT_NE(Find("DeviceLoginDialog"), nullptr);
  ASSERT_TRUE(StepUntil([&] { return TextOf("DeviceLoginCode") == "A1B2C3"; }));
  EXPECT_NE(TextOf("DeviceLoginAddress").find("https://www.facebook.com/device"), std::string::npos);
  EXPECT_FALSE(sdk.IsLoggedIn());
  ASSERT_TRUE(StepUntil([&] { return !results.empty(); }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, "");
  EXPECT_FALSE(results[0].cancelled);
  // The raw result must not carry the token; it is read from CurrentAccessToken() instead.
  EXPECT_EQ(results[0].rawResult.find("fb-device-token"), std::string::npos);
  EXPECT_TRUE(sdk.IsLoggedIn());
  auto token = sdk.CurrentAccessToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->tokenString, "fb-device-token");
  EXPECT_EQ(token->userId, "1001");
  EXPECT_EQ(Find("DeviceLoginDialog"), nullptr);
  // Three polls find the code still waiting, as set at the start, and the fourth brings the
  // approval.
  EXPECT_EQ(server.Count(Route::DeviceStatus), 4);
  // The scope asked for, and the token kept out of every address.
  EXPECT_NE(server.Everything().find("scope=public_profile%2Cemail"), std::string::npos);
  EXPECT_EQ(server.Everything().find("fields=id&access_token"), std::string::npos);
}

// One way a login ends without a token: the server's answer to the code, a route and the fault put
// on it, and a piece of the expected error. Rows with Fault::None break no route, so their
// Route::Me is a filler.
struct EndCase {
  const char* name;
  Answer answer;
  Route faultRoute;
  Fault fault;
  const char* error;
};

class DeviceLoginEndTest : public DeviceLoginTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DeviceLoginEndTest, EndsWithAnErrorAndNoToken) {
  const auto& c = GetParam();
  server.SetDeviceLogin(1, c.answer, "fb-device-token");
  // The fault can hit after the approval: in "no_profile" the code is approved, yet the failing Me
  // route must still leave the player logged out.
  server.SetFault(c.faultRoute, c.fault);
  LogIn();
  ASSERT_TRUE(StepUntil([&] { return !results.empty(); }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].error.find(c.error), std::string::npos) << results[0].error;
  EXPECT_EQ(results[0].error.find(test::RestBackend::kClientToken), std::string::npos);
  EXPECT_FALSE(sdk.IsLoggedIn());
  EXPECT_FALSE(sdk.CurrentAccessToken().has_value());
  EXPECT_EQ(Find("DeviceLoginDialog"), nullptr);
}

// The lambda turns each row's name into the test's name, so a name must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ends, DeviceLoginEndTest,
    ::testing::Values(EndCase{"code_expired", Answer::Expire, Route::Me, Fault::None, "expired"},
                      EndCase{"player_refused", Answer::Refuse, Route::Me, Fault::None, "refused"},
                      EndCase{"no_code", Answer::Approve, Route::DeviceLogin, Fault::ServerError, "HTTP 503"},
                      EndCase{"code_malformed", Answer::Approve, Route::DeviceLogin, Fault::Malformed, "no JSON"},
                      // A poll or two may fail and the next one work; three in a row end it.
                      EndCase{"polls_keep_failing", Answer::Approve, Route::DeviceStatus, Fault::ServerError, "HTTP 503"},
                      EndCase{"no_profile", Answer::Approve, Route::Me, Fault::ServerError, "profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceLoginTest, CancelStopsThePollsAndEndsAsCancelledInALaterFrame) {
  // So many waiting polls that no approval can come during the test, which leaves the cancel as
  // the way to end.
  server.SetDeviceLogin(1000000, Answer::Approve, "fb-device-token");
  LogIn();
  ASSERT_TRUE(StepUntil([&] { return server.Count(Route::DeviceStatus) >= 2; }));
  Find("DeviceLoginCancel")->GetComponent<engine::Button>()->OnTap();
  EXPECT_TRUE(results.empty());
  world.Step(1.0f / 60);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].cancelled);
  EXPECT_FALSE(sdk.IsLoggedIn());
  while (sdk.inFlight() > 0) std::this_thread::sleep_for(1ms);
  // A poll already under way at the cancel may still reach the server, so the count is taken once
  // nothing is in flight. After that, 100 ms must add none.
  const int polls = server.Count(Route::DeviceStatus);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.Count(Route::DeviceStatus), polls);
}

TEST_F(DeviceLoginTest, ASecondLoginWhileTheDialogIsOpenGetsTheSameAnswer) {
  server.SetDeviceLogin(2, Answer::Approve, "fb-device-token");
  LogIn();
  // Joins the login under way: both callbacks get an answer, but the server is asked for a single
  // code.
  LogIn();
  ASSERT_TRUE(StepUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(server.Count(Route::DeviceLogin), 1);
  EXPECT_TRUE(sdk.IsLoggedIn());
}

TEST_F(DeviceLoginTest, TheFriendFinderAnswersWithAnErrorOnALaterFrame) {
  std::optional<services::social::FriendFinderResult> got;
  bool called = false;
  sdk.AppRequestFriendFinder([&](std::optional<services::social::FriendFinderResult> r) {
    called = true;
    got = std::move(r);
  });
  EXPECT_FALSE(called);
  world.Step(1.0f / 60);
  ASSERT_TRUE(called);
  // The refusal comes as a filled result with its error set, not as an empty optional.
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->error.empty());
}

}  // namespace
