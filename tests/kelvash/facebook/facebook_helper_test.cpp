// Social login: the SDK's start, the login dialog, the backend sign-in on a
// worker thread, the account fields and the cloud read it leads to, and the
// outcome announced in the frame after the sign-in completes.
#include "kelvash/facebook/facebook_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "support/online_fixture.h"

namespace {

using services::auth::SignInResult;
using services::social::ScriptedSocial;

// Keeps what the two outcome signals announce in one vector, so a single comparison checks which
// signal fired, how often and in which order. Listening is a separate step because one test needs
// a login that nobody hears.
class FacebookHelperTest : public test::OnlineFixture {
 protected:
  // Counts the announcements, in order.
  void Listen() {
    // Call this after Start, since it needs a running helper, and once per test: a second call
    // would connect again and enter each announcement twice.
    helper()->OnFacebookLoginSuccess.Connect([this] { heard.push_back("success"); });
    helper()->OnFacebookLoginError.Connect([this] { heard.push_back("error"); });
  }
  std::vector<std::string> heard;
};

TEST_F(FacebookHelperTest, TheSdkStartsOnceAndALaterHelperOnlyReportsActivation) {
  Start({});
  EXPECT_EQ(social->calls, (std::vector<std::string>{"Init", "ActivateApp"}));
  EXPECT_TRUE(social->IsInitialized());
  // A later scene with its own helper finds the SDK started.
  world.RegisterScene("Game", [](engine::World& w) {
    w.CreateObject("FacebookHelper")->AddComponent<kelvash::facebook::FacebookHelper>();
  });
  world.LoadSceneNow("Game");
  Frames(1);
  // The whole call list is compared, so a second Init would fail here; the new helper adds one
  // ActivateApp and nothing else.
  EXPECT_EQ(social->calls, (std::vector<std::string>{"Init", "ActivateApp", "ActivateApp"}));
}

TEST_F(FacebookHelperTest, AFailedSdkStartIsLoggedAndRaisesNothing) {
  // Set before Start, because Init is called during Start. After the failure the call list ends at
  // Init, with no ActivateApp.
  social->initSucceeds = false;
  Start({});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Failed to Initialize the Facebook SDK"));
  EXPECT_EQ(social->calls, std::vector<std::string>{"Init"});
  Listen();
  Frames(2);
  EXPECT_TRUE(heard.empty());
}

// One login per case, with the sign-in held open so the test can look before it completes. A
// dialog that ends badly never reaches the backend, so for those two rows the sign-in status plays
// no part.
TEST_F(FacebookHelperTest, EachLoginOutcomeIsAnnouncedOnceInTheFrameAfterTheSignInCompletes) {
  struct Case {
    const char* name;
    ScriptedSocial::Login dialog;
    SignInResult::Status signIn;
    bool success;
    // The line the failure leaves, if any.
    engine::LogLevel level = engine::LogLevel::Info;
    const char* line = nullptr;
  };
  const std::vector<Case> cases = {
      {"dialog cancelled", ScriptedSocial::Login::Cancel, SignInResult::Status::Succeeded, false},
      {"dialog failed", ScriptedSocial::Login::Fail, SignInResult::Status::Succeeded, false},
      {"sign-in failed", ScriptedSocial::Login::Succeed, SignInResult::Status::Failed, false, engine::LogLevel::Error,
       "FacebookHelper: the backend sign-in failed: the access token was refused"},
      {"sign-in cancelled", ScriptedSocial::Login::Succeed, SignInResult::Status::Cancelled, false,
       engine::LogLevel::Info, "FacebookHelper: the backend sign-in was cancelled"},
      {"signed in", ScriptedSocial::Login::Succeed, SignInResult::Status::Succeeded, true},
  };
  Start({});
  Listen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    analytics->Clear();
    log.Clear();
    social->SetLoggedIn(std::nullopt);
    social->login = c.dialog;
    auth->SetOutcome(c.signIn, c.signIn == SignInResult::Status::Failed ? "the access token was refused" : "");
    // The hold must be in place before Login, or the sign-in could complete before held() is
    // checked and the announcement's frame could not be pinned down.
    auth->Hold(true);
    helper()->Login();
    EXPECT_EQ(social->calls.back(), "LogInWithReadPermissions public_profile,email");
    world.Step(1.0f / 60);  // the dialog's result reaches the game
    bool signsIn = c.dialog == ScriptedSocial::Login::Succeed;
    EXPECT_EQ(auth->held(), signsIn ? 1u : 0u);
    if (signsIn) {
      auth->Release();
      auth->Settle();
      // The sign-in has completed here but the frame has not run, which separates completion on
      // the worker from the announcement on the game's own frame.
      EXPECT_TRUE(heard.empty()) << "nothing before the frame after the sign-in";
      Frame();
    }
    EXPECT_EQ(heard, std::vector<std::string>{c.success ? "success" : "error"});
    EXPECT_EQ(analytics->EventNames(),
              std::vector<std::string>{c.success ? "facebook_login_success" : "facebook_login_error"});
    // Two further frames would repeat the announcement if its pending flag were not cleared.
    Frames(2);
    EXPECT_EQ(heard.size(), 1u) << "announced once";
    std::vector<std::string> lines;
    // Comparing the whole filtered list also catches a failure logged twice.
    for (const auto& l : log.Lines())
      if (l.text.find("sign-in") != std::string::npos) lines.push_back(l.text);
    EXPECT_EQ(lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    if (c.line) {
      EXPECT_TRUE(log.Contains(c.level, c.line));
    }
    for (const auto& l : log.Lines()) EXPECT_EQ(l.text.find(test::kAccessToken), std::string::npos);
    // The hold is lifted before settling, so work a successful sign-in set off ends inside its own
    // case and not after the next one has cleared the recorders.
    auth->Hold(false);
    Settle();
  }
  ASSERT_FALSE(auth->Credentials().empty());
  EXPECT_EQ(auth->Credentials().back().token, test::kAccessToken);
  EXPECT_EQ(auth->Credentials().back().providerId, "facebook.com");
}

TEST_F(FacebookHelperTest, ASignInRecordsTheAccountAndReadsTheCloudButLeavesTheSocialIdAlone) {
  kelvash::serialization::SaveData initial;
  // A seeded id shows that the helper leaves the field untouched; the login screen is what writes
  // it.
  initial.userInfo->facebookId = "earlier-fb-id";
  Start(initial);
  Listen();
  helper()->Login();
  Settle();
  const auto& info = *save().userInfo;
  EXPECT_TRUE(info.logged);
  EXPECT_EQ(info.email, player.email);
  EXPECT_TRUE(info.emailVerified);
  EXPECT_EQ(info.userId, player.userId);
  EXPECT_EQ(info.facebookId, "earlier-fb-id");
  EXPECT_EQ(db->Reads(), std::vector<std::string>{"users/uid-ana"});
  EXPECT_EQ(heard, std::vector<std::string>{"success"});
}

TEST_F(FacebookHelperTest, ASuccessNobodyListensForStillSignsInButIsLost) {
  Start({});
  helper()->Login();
  Settle();
  EXPECT_TRUE(save().userInfo->logged);
  EXPECT_EQ(db->Reads(), std::vector<std::string>{"users/uid-ana"});
  EXPECT_TRUE(analytics->EventNames().empty());
  Listen();
  Frames(3);
  EXPECT_TRUE(heard.empty());
  // The flag is down although nobody heard it: the success was used up, not kept for a late
  // listener.
  EXPECT_FALSE(helper()->invokeLogged.load());
}

TEST_F(FacebookHelperTest, ASuccessAndAnErrorPendingTogetherAreBothAnnouncedSuccessFirst) {
  Start({});
  Listen();
  auth->Hold(true);
  helper()->Login();  // will succeed
  world.Step(1.0f / 60);
  // Changed once the first sign-in is already held, so that one keeps its success and just the
  // second fails.
  auth->SetOutcome(SignInResult::Status::Failed);
  helper()->Login();  // a second, independent login that will fail
  world.Step(1.0f / 60);
  // Both complete on the worker before the next frame.
  ASSERT_EQ(auth->held(), 2u);
  auth->Release();
  Frame();
  EXPECT_EQ(heard, (std::vector<std::string>{"success", "error"}));
  EXPECT_EQ(analytics->EventNames(), (std::vector<std::string>{"facebook_login_success", "facebook_login_error"}));
}

TEST_F(FacebookHelperTest, ASignInCompletingAfterTheHelpersSceneHasGoneStillRecordsTheAccount) {
  Start({});
  auth->Hold(true);
  helper()->Login();
  world.Step(1.0f / 60);
  // The new scene has no helper, so the result must be recorded without one.
  world.RegisterScene("Game", [](engine::World&) {});
  world.LoadSceneNow("Game");
  auth->Release();
  Settle();
  EXPECT_TRUE(save().userInfo->logged);
  EXPECT_EQ(db->Reads(), std::vector<std::string>{"users/uid-ana"});
}

TEST_F(FacebookHelperTest, TheTokensNeverReachTheLogTheAnalyticsTheSaveOrTheCloud) {
  Start({});
  Listen();
  helper()->Login();
  Settle();
  ASSERT_TRUE(save().userInfo->logged);
  // Saving here gives the searches of the file and the cloud writes something to look through.
  ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(true));
  Settle();
  const std::string secrets[] = {test::kAccessToken, auth->IdToken()};
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret);
    // An empty string is found at position 0 of any text, so an empty secret would make the
    // searches below fail for the wrong reason.
    ASSERT_FALSE(secret.empty());
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    for (const auto& event : analytics->Events())
      for (const auto& p : event.parameters)
        if (auto* text = std::get_if<std::string>(&p.value)) {
          EXPECT_EQ(text->find(secret), std::string::npos);
        }
    EXPECT_EQ(SavedFileJson().find(secret), std::string::npos);
    for (const auto& write : db->Writes()) EXPECT_EQ(write.json.find(secret), std::string::npos);
  }
  // Without a write the loop over them would pass having checked nothing.
  EXPECT_FALSE(db->Writes().empty());
}

TEST_F(FacebookHelperTest, WithoutTheBackendALoginFails) {
  Start({});
  Listen();
  // Removed after the start and before the login, so the missing backend is what turns the attempt
  // into an error.
  services::auth::SetAuth(nullptr);
  helper()->Login();
  Settle();
  EXPECT_EQ(heard, std::vector<std::string>{"error"});
  EXPECT_FALSE(save().userInfo->logged);
}

TEST_F(FacebookHelperTest, TheShareDialogGetsTheAddressAloneAndItsResultIsPassedOn) {
  Start({});
  social->shareResult = {"", false, "post-9", "{\"post_id\":\"post-9\"}"};
  std::vector<std::string> got;
  helper()->ShareLinkOnFacebook("https://example.com/game",
                                [&](services::social::ShareResult r) { got.push_back(r.postId); });
  // The address is the one value passed; the rest of the recorded call stands for arguments left
  // out.
  EXPECT_EQ(social->calls.back(), "ShareLink https://example.com/game|||-");
  Frames(1);
  EXPECT_EQ(got, std::vector<std::string>{"post-9"});
}

}  // namespace
