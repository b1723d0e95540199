// The embedded online services over a real shared folder: a login through
// the dialog, the sign-in with its token, the player's record written by one
// device and read by another, and what each service refuses.
#include "services/embedded_online.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "services/account_dialog.h"
#include "support/menu_stub.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using services::auth::SignInResult;
using services::clouddb::GetResult;
using services::clouddb::Reference;

// The place of a player's record, users/<userId>. The id is the account's userId from the sign-in,
// not its socialId.
Reference Record(const std::string& userId) { return Reference("users").Child(userId); }

// Clears the process-wide pointers that InstallEmbeddedOnline sets, so nothing leaks into the next
// test. Services still held through an EmbeddedOnline stay alive.
void Uninstall() {
  services::social::SetSocial(nullptr);
  services::clouddb::SetDatabase(nullptr);
  services::auth::SetAuth(nullptr);
}

// One device: its own world and its own services over the shared folder.
struct Device {
  // `data` is the device's own folder, where its login is remembered between runs; `shared` holds
  // the accounts and records that devices have in common. Tests that do not restart a device leave
  // `data` out.
  explicit Device(const fs::path& shared, const fs::path& data = {})
      : online(services::InstallEmbeddedOnline(shared, data)) {
    test::RegisterMenuStub(world);
    world.LoadSceneNow("MainMenu");
  }
  ~Device() { Uninstall(); }

  services::local::AccountDialog* Dialog() { return world.FindObjectOfType<services::local::AccountDialog>(); }

  // A login through the dialog: `name` typed (or the listed account `pick`
  // pressed); the SDK's answer.
  services::social::LoginResult LogIn(const std::string& name, int pick = -1) {
    std::optional<services::social::LoginResult> answer;
    // The callback writes to a local, so the answer has to arrive during the steps below, before
    // this function returns.
    online.social->LogInWithReadPermissions({"public_profile", "email"},
                                            [&](services::social::LoginResult r) { answer = std::move(r); });
    world.Step(1.0f / 60);
    auto* dialog = Dialog();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    // A pick of 0 or more wins over `name`. So LogIn("", 0) presses the first listed account,
    // LogIn("") cancels, and LogIn("Ann") types the name and creates or finds the account.
    if (pick >= 0) {
      dialog->Pick(pick);
    } else if (name.empty()) {
      dialog->Cancel();
    } else {
      // The typed name needs a frame to reach the dialog before Create() uses it.
      world.input().TextTyped(name);
      world.Step(1.0f / 60);
      world.input().BeginFrame();
      dialog->Create();
    }
    world.Step(1.0f / 60);
    EXPECT_TRUE(answer.has_value()) << "the dialog answered";
    // If no answer came, the check above has already failed the test; an empty result lets the
    // caller go on without reading an empty optional.
    return answer.value_or(services::social::LoginResult{});
  }

  // The backend sign-in with `token`: its result, and whether it came on a
  // thread other than this one.
  std::pair<SignInResult, bool> SignIn(const std::string& token) {
    // The future blocks this thread and no frames run meanwhile, so the completion must come from
    // another thread or from inside the call. One queued for a later frame would hang the test
    // here. The thread ids are compared inside the callback, where the completing thread is the
    // current one.
    std::promise<std::pair<SignInResult, bool>> done;
    const auto me = std::this_thread::get_id();
    online.auth->SignIn(online.auth->FacebookCredential(token), [&](SignInResult r) {
      done.set_value({std::move(r), std::this_thread::get_id() != me});
    });
    return done.get_future().get();
  }

  // Waits like SignIn, without running frames, so a read must not need the main thread to
  // complete.
  GetResult Get(const Reference& ref) {
    std::promise<GetResult> done;
    online.database->GetOnce(ref, [&](GetResult r) { done.set_value(std::move(r)); });
    return done.get_future().get();
  }
  // Waits for the write and gives its success flag with the error text, which is empty on success.
  std::pair<bool, std::string> Set(const Reference& ref, const std::string& json) {
    std::promise<std::pair<bool, std::string>> done;
    online.database->SetRawJson(ref, json, [&](bool ok, std::string error) { done.set_value({ok, error}); });
    return done.get_future().get();
  }

  // Declared before `online`, so the world exists when the services are installed and is still
  // there when they are released.
  engine::World world;
  services::EmbeddedOnline online;
};

// Each test gets a new fixture and with it its own temporary folder, so accounts and records do
// not carry over between tests.
class EmbeddedOnlineTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path shared = dir / "kelvash-accounts";
};

TEST_F(EmbeddedOnlineTest, ASecondDeviceLogsInWithTheSameAccountAndReadsTheFirstsRecord) {
  std::string firstUser;
  {
    // This scope ends the first device before the second starts, so what the second one reads must
    // come from the shared folder and not from memory.
    Device first(shared);
    EXPECT_EQ(services::auth::Auth(), first.online.auth);
    EXPECT_EQ(services::clouddb::Database(), first.online.database);
    EXPECT_EQ(services::social::Social(), first.online.social);

    bool initDone = false;
    // IsInitialized() is true as soon as Init returns, but the completion callback waits for a
    // frame; the two must not be taken for the same moment.
    first.online.social->Init([&] { initDone = true; }, [](bool) {});
    EXPECT_TRUE(first.online.social->IsInitialized());
    EXPECT_FALSE(initDone) << "init completes on a later frame";
    first.world.Step(1.0f / 60);
    EXPECT_TRUE(initDone);

    EXPECT_FALSE(first.online.social->IsLoggedIn());
    const auto login = first.LogIn("Ann");
    EXPECT_FALSE(login.cancelled);
    ASSERT_TRUE(first.online.social->IsLoggedIn());
    const auto token = first.online.social->CurrentAccessToken();
    ASSERT_TRUE(token.has_value());
    const auto accounts = first.online.folder->ListAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    // An account has two ids: the social token carries socialId, while the backend sign-in yields
    // userId, the one records are filed under.
    EXPECT_EQ(token->userId, accounts[0].socialId);
    EXPECT_EQ(token->tokenString.size(), 64u);

    EXPECT_EQ(first.online.auth->CurrentUser(), std::nullopt);
    auto [result, onWorker] = first.SignIn(token->tokenString);
    EXPECT_TRUE(result.succeeded()) << result.error;
    EXPECT_TRUE(onWorker) << "the sign-in completes on the service's worker";
    const auto user = first.online.auth->CurrentUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->userId, accounts[0].userId);
    EXPECT_FALSE(first.online.auth->IdToken().empty());
    firstUser = user->userId;

    EXPECT_EQ(first.Get(Record(firstUser)).rawJson, std::nullopt) << "no record yet";
    // A missing record is a successful read without a value, not a failure. Callers can thus tell
    // a new player from a read that went wrong.
    EXPECT_EQ(first.Get(Record(firstUser)).status, GetResult::Status::Snapshot);
    EXPECT_EQ(first.Set(Record(firstUser), R"({"coins":700})"), std::make_pair(true, std::string()));

    // No token reaches any file.
    for (const auto& entry : fs::recursive_directory_iterator(shared)) {
      // The scan runs after the login, the sign-in and the write, so whatever they store is there
      // to be searched. Directories have no bytes to read and are passed over.
      if (!entry.is_regular_file()) continue;
      const std::string bytes = test::ReadBytes(entry.path());
      EXPECT_EQ(bytes.find(token->tokenString), std::string::npos) << entry.path();
      EXPECT_EQ(bytes.find(first.online.auth->IdToken()), std::string::npos) << entry.path();
    }
  }

  Device second(shared);
  // Index 0 is Ann, the one account in the folder, and no name is typed.
  EXPECT_EQ(second.LogIn("", 0).cancelled, false) << "the first device's account is listed";
  const auto token = second.online.social->CurrentAccessToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(second.SignIn(token->tokenString).first.succeeded());
  EXPECT_EQ(second.online.auth->CurrentUser()->userId, firstUser);
  const auto read = second.Get(Record(firstUser));
  EXPECT_EQ(read.status, GetResult::Status::Snapshot);
  // Compared as text: the record comes back exactly as the first device wrote it.
  EXPECT_EQ(read.rawJson, R"({"coins":700})");
}

TEST_F(EmbeddedOnlineTest, TheSignInTakesOnlyTokensOfThisDevicesLogins) {
  Device other(shared);
  other.LogIn("Bob");
  const std::string othersToken = other.online.social->CurrentAccessToken()->tokenString;

  // Installing this device takes over the process-wide pointers, but `other` keeps its own
  // services in `online`. The test goes through those members, so both devices work side by side
  // over one folder.
  Device device(shared);
  device.LogIn("Ann");
  const std::string token = device.online.social->CurrentAccessToken()->tokenString;
  struct Case {
    const char* what;
    services::auth::Credential credential;
  };
  // The last two rows carry this device's valid token and fail by provider or token kind alone.
  // Bob's token is genuine too, but it was handed out by the other device's social service.
  const std::vector<Case> cases = {
      {"an unknown token", device.online.auth->FacebookCredential("0123abcd")},
      {"an empty token", device.online.auth->FacebookCredential("")},
      {"another program's login", device.online.auth->FacebookCredential(othersToken)},
      {"another provider", {"google.com", token, services::auth::TokenKind::AccessToken}},
      {"an ID token", {services::auth::kFacebookProviderId, token, services::auth::TokenKind::IdToken}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<SignInResult> done;
    // Called directly because Device::SignIn builds a Facebook access-token credential itself and
    // could not express the last two rows.
    device.online.auth->SignIn(c.credential, [&](SignInResult r) { done.set_value(std::move(r)); });
    const auto result = done.get_future().get();
    EXPECT_EQ(result.status, SignInResult::Status::Failed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(result.error.find(token), std::string::npos) << "an error never quotes a token";
    // Nobody was signed in before the loop, so a user or an ID token here would come from a
    // refused credential.
    EXPECT_EQ(device.online.auth->CurrentUser(), std::nullopt);
    EXPECT_EQ(device.online.auth->IdToken(), "");
  }
}

TEST_F(EmbeddedOnlineTest, ThePlayersRecordIsTheirsAloneAndDamageIsAFailure) {
  Device device(shared);
  const std::string bob = device.online.folder->CreateOrFindAccount("Bob").userId;
  // The folder does not ask who is signed in, so Bob's record can be put in place before the
  // database's own checks are tried.
  device.online.folder->WriteRecord("users", bob, R"({"coins":1})");
  // Nobody signed in: even Bob's record is closed.
  EXPECT_EQ(device.Get(Record(bob)).error, "Permission denied");

  device.LogIn("Ann");
  ASSERT_TRUE(device.SignIn(device.online.social->CurrentAccessToken()->tokenString).first.succeeded());
  const std::string ann = device.online.auth->CurrentUser()->userId;

  struct Case {
    const char* what;
    Reference ref;
    std::string error;  // empty: any error text
  };
  // The first two references have the right shape but are not Ann's to use, so the exact refusal
  // is expected. The other four do not name a whole record of one player, and any error text will
  // do. Keys end up in file names, which is why a slash or dots in one must be refused.
  const std::vector<Case> cases = {
      {"another player's record", Record(bob), "Permission denied"},
      {"another top-level key", Reference("scores").Child(ann), "Permission denied"},
      {"the whole list", Reference("users"), ""},
      {"inside a record", Record(ann).Child("coins"), ""},
      {"a key that is a path", Reference("users").Child(ann + "/x"), ""},
      {"a key with a dot", Reference("users").Child(".."), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = device.Get(c.ref);
    EXPECT_EQ(read.status, GetResult::Status::Failed);
    EXPECT_FALSE(read.error.empty());
    // The same reference is tried for writing, so a rule that guards just one direction shows up.
    const auto [ok, error] = device.Set(c.ref, R"({"coins":999})");
    EXPECT_FALSE(ok);
    if (!c.error.empty()) {
      EXPECT_EQ(read.error, c.error);
      EXPECT_EQ(error, c.error);
    }
  }
  // Read through the folder, past the database's checks: the value is still 1, so none of the
  // refused writes of 999 got through.
  EXPECT_EQ(device.online.folder->ReadRecord("users", bob), R"({"coins":1})") << "Bob's record is untouched";

  // Text that is not JSON is refused; a damaged file reads as a failure.
  EXPECT_TRUE(device.Set(Record(ann), R"({"coins":5})").first);
  EXPECT_FALSE(device.Set(Record(ann), R"({"coins":)").first);
  // The refused text must leave the record before it whole.
  EXPECT_EQ(device.Get(Record(ann)).rawJson, R"({"coins":5})");
  // Written around the service, since Set() refuses text cut short like this. The path also pins
  // down where a record lives: users/<userId>.json in the shared folder.
  test::WriteBytes(shared / "users" / (ann + ".json"), "{\"coins\":5");
  const auto damaged = device.Get(Record(ann));
  EXPECT_EQ(damaged.status, GetResult::Status::Failed);
  EXPECT_NE(damaged.error.find("damaged"), std::string::npos) << damaged.error;
}

TEST_F(EmbeddedOnlineTest, ACancelledLoginKeepsTheLoginBefore) {
  Device device(shared);
  // An empty name with no pick cancels the dialog. Here nobody was logged in before, so the device
  // stays logged out; further down, a cancel after Ann's login must leave her token as it was.
  const auto first = device.LogIn("");
  EXPECT_TRUE(first.cancelled);
  EXPECT_FALSE(device.online.social->IsLoggedIn());
  device.LogIn("Ann");
  const auto token = device.online.social->CurrentAccessToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(device.LogIn("").cancelled);
  EXPECT_EQ(device.online.social->CurrentAccessToken()->tokenString, token->tokenString);
  // A new login hands out a new token for the same account.
  device.LogIn("", 0);
  EXPECT_NE(device.online.social->CurrentAccessToken()->tokenString, token->tokenString);
  EXPECT_EQ(device.online.social->CurrentAccessToken()->userId, token->userId);
}

TEST_F(EmbeddedOnlineTest, ShareAndTheFriendFinderAnswerOnTheNextFrame) {
  Device device(shared);
  std::vector<services::social::FriendFinderResult> found;
  auto finder = [&](std::optional<services::social::FriendFinderResult> r) {
    // A failed ASSERT leaves just this lambda, not the test. Nothing is pushed then, and the size
    // check after the step ends the test.
    ASSERT_TRUE(r.has_value());
    found.push_back(*r);
  };
  device.online.social->AppRequestFriendFinder(finder);
  EXPECT_TRUE(found.empty());
  device.world.Step(1.0f / 60);
  ASSERT_EQ(found.size(), 1u);
  // Being logged out is reported inside a filled result, not by an empty optional or an exception.
  EXPECT_EQ(found[0].error, "nobody is logged in");

  device.LogIn("Ann");
  device.online.social->AppRequestFriendFinder(finder);
  device.world.Step(1.0f / 60);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].error, "");
  EXPECT_FALSE(found[1].cancelled);
  EXPECT_FALSE(found[1].rawResult.empty());

  // Hides the fixture's folder path of the same name from here on; the device above was already
  // built from that path.
  std::vector<services::social::ShareResult> shared;
  device.online.social->ShareLink("https://example.org/level", "", "", std::nullopt,
                                  [&](services::social::ShareResult r) { shared.push_back(r); });
  // An empty link is refused, but the refusal also waits for the frame. Both calls are made before
  // one step and answered in call order, so shared[1] belongs to this one.
  device.online.social->ShareLink("", "", "", std::nullopt,
                                  [&](services::social::ShareResult r) { shared.push_back(r); });
  EXPECT_TRUE(shared.empty());
  device.world.Step(1.0f / 60);
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].error, "");
  EXPECT_FALSE(shared[0].postId.empty());
  EXPECT_FALSE(shared[1].error.empty());
}

TEST_F(EmbeddedOnlineTest, ADeviceStaysLoggedInBetweenRunsWhileItsAccountIsListed) {
  const fs::path data = dir / "data";
  // Made by the test, so the folder is there when the first run remembers its login.
  fs::create_directories(data);
  std::string userId, socialId, oldToken;
  {
    Device run(shared, data);
    EXPECT_FALSE(run.online.social->IsLoggedIn());
    run.LogIn("Ann");
    oldToken = run.online.social->CurrentAccessToken()->tokenString;
    socialId = run.online.social->CurrentAccessToken()->userId;
    ASSERT_TRUE(run.SignIn(oldToken).first.succeeded());
    userId = run.online.auth->CurrentUser()->userId;
    EXPECT_TRUE(run.Set(Record(userId), R"({"coins":3})").first);
  }
  // Read once the first run has ended. These bytes also serve below to restore the memory after
  // each damaged start.
  const std::string remembered = test::ReadBytes(data / "local_login.json");
  EXPECT_NE(remembered.find(userId), std::string::npos);
  EXPECT_EQ(remembered.find(oldToken), std::string::npos) << "ids only, never a token";

  {
    Device next(shared, data);
    // No dialog and no SignIn() here: installing the services over the same `data` restores both
    // the social login and the backend user. The ids stay the same while the token is new.
    ASSERT_TRUE(next.online.social->IsLoggedIn());
    EXPECT_EQ(next.online.social->CurrentAccessToken()->userId, socialId);
    EXPECT_NE(next.online.social->CurrentAccessToken()->tokenString, oldToken) << "a fresh login";
    ASSERT_TRUE(next.online.auth->CurrentUser().has_value());
    EXPECT_EQ(next.online.auth->CurrentUser()->userId, userId);
    EXPECT_FALSE(next.online.auth->IdToken().empty());
    EXPECT_EQ(next.Get(Record(userId)).rawJson, R"({"coins":3})") << "its uploads go on";
  }
  {
    // The same shared folder, where Ann is still listed, but another data folder that the test
    // never creates. The remembered login belongs to the device, and a missing folder means that
    // nothing is remembered.
    Device elsewhere(shared, dir / "other-data");
    EXPECT_FALSE(elsewhere.online.social->IsLoggedIn()) << "another device remembers nothing";
    EXPECT_EQ(elsewhere.online.auth->CurrentUser(), std::nullopt);
  }

  // An account gone from the list, or a damaged memory, is a logged-out start.
  struct Case {
    const char* what;
    std::function<void()> damage;
    // Whether the start must log an error. An account that is gone gives a quiet logged-out start,
    // while a memory file that cannot be read is reported.
    bool errorLine;
  };
  const std::vector<Case> cases = {
      {"account list gone", [&] { fs::remove(shared / "accounts.json"); }, false},
      {"memory damaged", [&] { test::WriteBytes(data / "local_login.json", "{\"userId\":"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Saved before the damage, because the first case deletes this file. Both files are put back
    // at the end of each round, so that the second case starts from a good account list.
    const std::string keep = test::ReadBytes(shared / "accounts.json");
    c.damage();
    engine::LogCapture log;
    {
      // The inner scope ends this run before the log is read and the files are restored.
      Device run(shared, data);
      EXPECT_FALSE(run.online.social->IsLoggedIn());
      EXPECT_EQ(run.online.auth->CurrentUser(), std::nullopt);
    }
    // True when the presence of error lines matches the case: with errorLine false the list must
    // be empty, with true it must not be.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error).empty(), !c.errorLine);
    test::WriteBytes(shared / "accounts.json", keep);
    test::WriteBytes(data / "local_login.json", remembered);
  }
}

// Uses no fixture and no Device, since a Device brings a world of its own and this test needs
// there to be none.
TEST(EmbeddedSocialWithoutWindow, TheFriendFinderCannotOpen) {
  test::TempDir dir;
  auto online = services::InstallEmbeddedOnline(dir / "accounts");
  ASSERT_EQ(engine::World::CurrentOrNull(), nullptr);
  // With no world there is no later frame to answer on, so the call throws at once. The callback
  // fails the test if it is run at all.
  EXPECT_THROW(online.social->AppRequestFriendFinder([](auto) { ADD_FAILURE(); }), services::social::SocialError);
  Uninstall();
  // `online` still holds the services here; the process-wide pointers are null because Uninstall()
  // cleared them, not because the services are gone.
  EXPECT_EQ(services::auth::Auth(), nullptr);
  EXPECT_EQ(services::clouddb::Database(), nullptr);
  EXPECT_EQ(services::social::Social(), nullptr);
}

}  // namespace
