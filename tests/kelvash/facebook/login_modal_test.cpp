// The login and restore screen and the invitation button on a started game
// with the online doubles: the groups each outcome shows and hides, the
// subscriptions that follow the screen's activation, the label after a login
// and the friend finder's results.
#include "kelvash/facebook/login_modal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics.h"
#include "kelvash/facebook/facebook_invite.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "services/testing/scripted_cloud_database.h"
#include "support/online_fixture.h"

namespace {

using kelvash::serialization::SaveData;
using services::clouddb::ScriptedDatabase;

// The seven groups, one object each, in field order.
const std::vector<std::string> kGroups = {"IfLogged",        "IfNotLogged",       "IfLoginError", "UnlessLoginError",
                                          "IfRestoreSuccess", "UnlessRestoreSuccess", "IfRestoreError"};

// Builds the screen under a started game and reads it back as a list of visible group names, so a
// test states the whole picture and not one flag at a time. The order of work is Start, any
// changes to the save, the session or the database, then MakeScreen, because the screen takes its
// first state when it starts.
class LoginModalTest : public test::OnlineFixture {
 protected:
  // The screen is made at run time, on a started game, as a scene would.
  void MakeScreen(bool activated) {
    screen = world.CreateObject("LoginScreen");
    std::vector<engine::GameObject*> objects;
    for (const auto& name : kGroups) objects.push_back(world.CreateObject(name, screen));
    // The index follows kGroups, so the names and the fields below must keep the same order:
    // ref(4) is IfRestoreSuccess in both places.
    auto ref = [&](size_t i) { return LoginModal::Group{objects[i]->shared_from_this()}; };
    modal = screen->AddComponent<LoginModal>([&](LoginModal& m) {
      m.activated = activated;
      m.enableIfLogged = ref(0);
      m.disableIfLogged = ref(1);
      m.enableIfLoginError = ref(2);
      m.disableIfLoginError = ref(3);
      m.enableIfRestoreSuccess = ref(4);
      m.disableIfRestoreSuccess = ref(5);
      m.enableIfRestoreError = ref(6);
    });
    Frames(1);  // it starts
  }
  void StartScreen(const SaveData& initial, bool activated) {
    Start(initial);
    MakeScreen(activated);
  }
  // The groups shown, by name.
  std::vector<std::string> Shown() {
    // Names come out in kGroups order whatever the order of the children, so expected lists must
    // be written in that order too.
    std::vector<std::string> shown;
    for (const auto& name : kGroups)
      for (const auto& child : screen->children())
        if (child->name() == name && child->activeSelf()) shown.push_back(name);
    return shown;
  }

  // Both are borrowed from the world and replaced by MakeScreen; once the screen has been
  // destroyed they must not be used until then.
  engine::GameObject* screen = nullptr;
  LoginModal* modal = nullptr;
};

TEST_F(LoginModalTest, TheStartShowsTheSavedLoginStateAndHidesTheRestoreGroups) {
  Start({});
  struct Case {
    bool logged;
    bool session;
    std::vector<std::string> shown;
  };
  // IfLogged needs both the saved flag and a live session; one alone gives IfNotLogged. The two
  // login-error groups stay as made, both on, because the start does not touch them.
  for (const auto& c : std::vector<Case>{
           {false, false, {"IfNotLogged", "IfLoginError", "UnlessLoginError", "UnlessRestoreSuccess"}},
           {false, true, {"IfNotLogged", "IfLoginError", "UnlessLoginError", "UnlessRestoreSuccess"}},
           {true, true, {"IfLogged", "IfLoginError", "UnlessLoginError", "UnlessRestoreSuccess"}},
           // Saved as logged in by an earlier run whose session is gone: the
           // player needs the login button again.
           {true, false, {"IfNotLogged", "IfLoginError", "UnlessLoginError", "UnlessRestoreSuccess"}}}) {
    SCOPED_TRACE(std::string(c.logged ? "logged" : "not logged") + (c.session ? ", session" : ", no session"));
    save().userInfo->logged = c.logged;
    auth->SetCurrentUser(c.session ? std::optional(player) : std::nullopt);
    MakeScreen(true);
    EXPECT_EQ(Shown(), c.shown);
    world.Destroy(screen);
    Frames(1);
  }
}

TEST_F(LoginModalTest, ALoginRecordsTheSocialIdAndEachOfTheTwoReadsShowsTheRestore) {
  StartScreen({}, true);
  modal->Login();
  Settle();
  EXPECT_EQ(save().userInfo->facebookId, "fb-ana");
  EXPECT_TRUE(save().userInfo->logged);
  // The sign-in's own read and the screen's.
  EXPECT_EQ(db->Reads(), (std::vector<std::string>{"users/uid-ana", "users/uid-ana"}));
  // IfLoginError is still on because a successful login leaves both login-error groups alone; a
  // failed one turns UnlessLoginError off.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError", "IfRestoreSuccess"}));
  // Saved, with the social id, and uploaded.
  EXPECT_NE(SavedFileJson().find("\"facebookId\":\"fb-ana\""), std::string::npos);
  ASSERT_TRUE(db->Value("users/uid-ana"));
  EXPECT_NE(db->Value("users/uid-ana")->find("\"facebookId\":\"fb-ana\""), std::string::npos);
}

TEST_F(LoginModalTest, AFailedLoginShowsItsGroupAndARefreshLeavesItShown) {
  StartScreen({}, true);
  social->login = services::social::ScriptedSocial::Login::Cancel;
  modal->Login();
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfNotLogged", "IfLoginError", "UnlessRestoreSuccess"}));
  // A later restore refreshes the screen but not the login-error groups.
  auth->SetCurrentUser(player);
  modal->RestoreData();
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "IfRestoreSuccess"}));
}

// While the cloud copy cannot be read, saves stay on the device: a screen
// opened then says so (the restore-failed group, with the restore button to
// try again) until a read works.
TEST_F(LoginModalTest, AScreenOpenedWhileTheCloudCopyCannotBeReadShowsTheRestoreError) {
  SaveData initial;
  initial.userInfo->logged = true;
  auth->SetCurrentUser(player);
  db->SetGet(ScriptedDatabase::Get::Fail);
  Start(initial);  // signed in from an earlier run: the record is checked, and the check fails
  Settle();
  MakeScreen(true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError",
                                               "UnlessRestoreSuccess", "IfRestoreError"}));
  db->SetGet(ScriptedDatabase::Get::Answer);
  modal->RestoreData();
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError", "IfRestoreSuccess"}));
  world.Destroy(screen);
  Frames(1);
  // A fresh screen forgets the success, so UnlessRestoreSuccess is back, yet it shows no error
  // because the last read worked. The failure is therefore known outside the screen, while the
  // success group belongs to the screen that saw the read.
  MakeScreen(true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError", "UnlessRestoreSuccess"}));
}

TEST_F(LoginModalTest, ARestoreFailingAfterASuccessSwapsTheGroups) {
  SaveData initial;
  initial.userInfo->logged = true;
  StartScreen(initial, true);
  auth->SetCurrentUser(player);
  modal->RestoreData();
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError", "IfRestoreSuccess"}));
  db->SetGet(ScriptedDatabase::Get::Fail);
  modal->RestoreData();
  Settle();
  // The error turns IfRestoreSuccess off but does not bring UnlessRestoreSuccess back, which stays
  // hidden from the first restore. Without an earlier success that group would still be on beside
  // the error.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError", "IfRestoreError"}));
}

TEST_F(LoginModalTest, AnInactiveScreenStillLogsInAndReadsButNeverChangesItsObjects) {
  StartScreen({}, false);
  const auto before = Shown();
  EXPECT_EQ(before, kGroups) << "as authored: all on";
  modal->Login();
  Settle();
  EXPECT_TRUE(save().userInfo->logged);
  EXPECT_EQ(save().userInfo->facebookId, std::nullopt) << "the screen did not listen";
  modal->RestoreData();
  db->SetGet(ScriptedDatabase::Get::Fail);
  modal->RestoreData();
  Settle();
  // One read from the sign-in and one per restore, 1 + 2 = 3. A listening screen would have added
  // its own read after the login.
  EXPECT_EQ(db->Reads().size(), 3u);
  EXPECT_EQ(Shown(), before);
}

TEST_F(LoginModalTest, ClosedAndOpenedAgainTheScreenStillFollowsTheOutcomes) {
  SaveData initial;
  initial.userInfo->logged = true;
  auth->SetCurrentUser(player);
  StartScreen(initial, true);
  screen->SetActive(false);
  // Zero also shows that nobody else listens, so the count of 1 after reopening is the screen's
  // own and a double subscription would read 2.
  EXPECT_EQ(cloud()->OnDataLoadedFromFirebase.size(), 0u);
  EXPECT_EQ(helper()->OnFacebookLoginError.size(), 0u);
  screen->SetActive(true);
  EXPECT_EQ(cloud()->OnDataLoadedFromFirebase.size(), 1u);
  db->SetGet(ScriptedDatabase::Get::Fail);
  modal->RestoreData();
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"IfLogged", "IfLoginError", "UnlessLoginError",
                                               "UnlessRestoreSuccess", "IfRestoreError"}));
}

// --- the invitation button ---

class FacebookInviteTest : public test::OnlineFixture {
 protected:
  void StartGame(const SaveData& initial) {
    Start(initial);
    auto* localization = kelvash::localization::LocalizationManager::Instance();
    // Works on a copy, so the translation object already loaded is not altered, and makes it both
    // current and default so the two labels are found whichever is consulted. Start has to come
    // first, as currentTrans is dereferenced here.
    auto en = std::make_shared<kelvash::localization::LocaleTranslation>(*localization->currentTrans);
    en->translations.push_back({"login", "Log in"});
    en->translations.push_back({"invite_friends", "Invite friends"});
    localization->currentTrans = localization->defaultTrans = en;
  }
  // The button is made at run time, with the remote value of that moment.
  void MakeButton(std::optional<std::string> show) {
    remote->SetActiveValues(show ? services::RemoteConfigService::Defaults{{"show_fb_invite", *show}}
                                 : services::RemoteConfigService::Defaults{});
    auto* object = world.CreateObject("InviteButton");
    auto* text = world.CreateObject("InviteLabel", object)->AddComponent<engine::Text>();
    label = text;
    // The label is wired in the callback, before the frame in which the button starts and writes
    // its text.
    button = object->AddComponent<FacebookInvite>([&](FacebookInvite& b) { b.label = text->RefTo<engine::Text>(); });
    Frames(1);  // it starts, if shown
  }
  void StartButton(const SaveData& initial, std::optional<std::string> show) {
    StartGame(initial);
    MakeButton(std::move(show));
  }
  FacebookInvite* button = nullptr;
  engine::Text* label = nullptr;
};

TEST_F(FacebookInviteTest, TheRemoteValueDecidesWhetherTheButtonExists) {
  StartGame({});
  struct Case {
    std::optional<std::string> value;
    bool shown;
  };
  // Of these values just the text true shows the button; a missing or unreadable one hides it, so
  // the default is off.
  for (const auto& c : std::vector<Case>{{std::nullopt, false}, {"false", false}, {"nonsense", false}, {"true", true}}) {
    SCOPED_TRACE(c.value.value_or("missing"));
    MakeButton(c.value);
    EXPECT_EQ(button->gameObject()->activeSelf(), c.shown);
    EXPECT_EQ(helper()->OnFacebookLoginSuccess.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(label->text, c.shown ? "Log in" : "") << "a hidden button never starts";
    world.Destroy(button->gameObject());
    Frames(1);
  }
}

TEST_F(FacebookInviteTest, PressedLoggedOutItLogsInAndItsLabelChangesWithTheLogin) {
  StartButton({}, "true");
  EXPECT_EQ(label->text, "Log in");
  button->OpenFacebookInvite();
  EXPECT_EQ(social->calls.back(), "LogInWithReadPermissions public_profile,email");
  Settle();
  EXPECT_EQ(label->text, "Invite friends");
  // The same press now takes the other branch: the login changed the saved state, so the friend
  // finder opens and no second login starts.
  button->OpenFacebookInvite();
  EXPECT_EQ(social->calls.back(), "AppRequestFriendFinder");
}

TEST_F(FacebookInviteTest, TheFriendFinderSendsItsResultOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    std::optional<services::social::FriendFinderResult> result;
    std::string throws;
    std::vector<services::RecordedEvent> events;
    bool nullLine;
  };
  // The error and cancelled rows carry a non-empty {} response, so it is the error or the
  // cancellation that stops the event and not the empty-response rule of the next row. The last
  // two rows share a missing result but differ in the log: a thrown dialog sends its message as an
  // event and leaves no null line.
  const std::vector<Case> cases = {
      {"a result", services::social::FriendFinderResult{"", false, "{\"to\":[1]}"}, "",
       {{"facebook_share_friends", {{"response", std::string("{\"to\":[1]}")}}}}, false},
      {"an error", services::social::FriendFinderResult{"boom", false, "{}"}, "", {}, false},
      {"cancelled", services::social::FriendFinderResult{"", true, "{}"}, "", {}, false},
      {"an empty result", services::social::FriendFinderResult{"", false, ""}, "", {}, false},
      {"no result object", std::nullopt, "", {}, true},
      {"the dialog throws", std::nullopt, "dialog unavailable",
       {{"facebook_friends_error", {{"exception", std::string("dialog unavailable")}}}}, false},
  };
  SaveData initial;
  // Saved as logged in before the button starts, so the presses below go to the friend finder and
  // not to the login.
  initial.userInfo->logged = true;
  StartButton(initial, "true");
  EXPECT_EQ(label->text, "Invite friends");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    analytics->Clear();
    log.Clear();
    social->friendFinderResult = c.result;
    // Both are set on each pass, so neither an earlier result nor an earlier throw carries over.
    social->friendFinderThrows = c.throws;
    button->OpenFacebookInvite();
    Frames(1);
    EXPECT_EQ(analytics->Events(), c.events);
    EXPECT_EQ(log.Contains(engine::LogLevel::Info, "Null Response\n"), c.nullLine);
  }
}

}  // namespace
