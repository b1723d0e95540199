// The real online clients (authentication, database) against a loopback
// server that answers like the backend, faults included.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/online_config.h"
#include "services/rest_auth.h"
#include "services/rest_database.h"
#include "support/rest_backend.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using services::online::OnlineConfig;
using services::online::OnlineDataError;
using services::online::RestAuth;
using services::online::RestDatabase;
using Route = test::RestBackend::Route;
using Fault = test::RestBackend::Fault;
using services::clouddb::GetResult;
using services::clouddb::Reference;

// Turns a callback's promise into a blocking call. The 10 s limit makes a callback that never
// comes a failed test instead of a hung run, so the clients' own time limits must end sooner than
// that.
template <class T>
T Await(std::future<T>& f) {
  if (f.wait_for(10s) != std::future_status::ready) throw std::runtime_error("no completion within 10 s");
  return f.get();
}

// ---------------------------------------------------------------- configuration

struct ConfigCase {
  // Becomes the last part of the generated test name, where gtest takes only letters, digits and
  // underscores and wants no duplicates.
  const char* name;
  std::string json;
  const char* error;  // part of the refusal, or nullptr when read
};

// The fields stand without their outer braces, so a case can append more of them before closing
// the object. Cases about a missing or wrong key write the whole object out instead.
const std::string kKeys = R"("projectId": "p", "apiKey": "k", "appId": "1", "clientToken": "c")";

class OnlineConfigTest : public ::testing::TestWithParam<ConfigCase> {};

// A null error means the text must parse. Otherwise it must throw OnlineDataError with the given
// part in its message; any other exception type leaves the test body and fails it.
TEST_P(OnlineConfigTest, ReadsOrRefusesTheFile) {
  const auto& c = GetParam();
  if (!c.error) {
    EXPECT_NO_THROW(services::online::ParseOnlineConfig(c.json));
    return;
  }
  try {
    services::online::ParseOnlineConfig(c.json);
    // Reached only when parsing returned normally, which for a case with an expected error is
    // itself the failure.
    ADD_FAILURE() << "read: " << c.json;
  } catch (const OnlineDataError& e) {
    // Only a part of the message is compared, for most cases the quoted field name, so the wording
    // around it can change without breaking the case.
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OnlineConfigTest,
    ::testing::Values(ConfigCase{"keys_only", "{" + kKeys + "}", nullptr},
                      ConfigCase{"emulator_http_loopback",
                                 "{" + kKeys + R"(, "authUrl": "http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1"})",
                                 nullptr},
                      ConfigCase{"localhost_with_port", "{" + kKeys + R"(, "databaseUrl": "http://localhost:9000/"})",
                                 nullptr},
                      ConfigCase{"no_json", "{\"projectId\": ", "no JSON"},
                      ConfigCase{"an_array", "[1, 2]", "one JSON object"},
                      ConfigCase{"no_api_key", R"({"projectId": "p", "appId": "1", "clientToken": "c"})", "\"apiKey\""},
                      ConfigCase{"empty_app_id", R"({"projectId": "p", "apiKey": "k", "appId": "", "clientToken": "c"})",
                                 "\"appId\" is empty"},
                      ConfigCase{"number_as_key", R"({"projectId": 5, "apiKey": "k", "appId": "1", "clientToken": "c"})",
                                 "\"projectId\" must be a text"},
                      // Tokens would travel in clear to another machine.
                      ConfigCase{"http_to_another_host", "{" + kKeys + R"(, "authUrl": "http://example.com/v1"})",
                                 "\"authUrl\""},
                      ConfigCase{"http_with_loopback_user", "{" + kKeys + R"(, "tokenUrl": "http://127.0.0.1@evil.example/"})",
                                 "\"tokenUrl\""},
                      ConfigCase{"file_address", "{" + kKeys + R"(, "databaseUrl": "file:///etc/passwd"})",
                                 "\"databaseUrl\""},
                      ConfigCase{"time_out_of_range", "{" + kKeys + R"(, "timeoutSeconds": 0})", "\"timeoutSeconds\""},
                      ConfigCase{"limit_not_a_number", "{" + kKeys + R"(, "maxResponseBytes": "big"})",
                                 "\"maxResponseBytes\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Three states of the folder are told apart: no file gives an empty optional, a good file a filled
// one, and a damaged file throws, so damage can't pass for absence.
TEST(OnlineConfigFile, AbsentMeansEmbeddedAndDamagedIsRefused) {
  test::TempDir data;
  EXPECT_FALSE(services::online::LoadOnlineConfig(data.path()).has_value());
  // The address ends in a slash on purpose: the joined login address below must hold one slash
  // there, not two.
  test::WriteBytes(data / "online.json", "{" + kKeys + R"(, "graphUrl": "https://graph.example/v9/"})");
  auto config = services::online::LoadOnlineConfig(data.path());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->deviceLoginUrl, "https://graph.example/v9/device/login");
  // No authUrl was given, so this shows the default root with the sign-in call appended.
  EXPECT_EQ(config->signInWithIdpUrl, "https://identitytoolkit.googleapis.com/v1/accounts:signInWithIdp");
  // Without a databaseUrl the address is built from projectId: "p" gives the host
  // "p-default-rtdb.firebaseio.com".
  EXPECT_EQ(config->databaseUrl, "https://p-default-rtdb.firebaseio.com");
  test::WriteBytes(data / "online.json", "{ not json");
  EXPECT_THROW(services::online::LoadOnlineConfig(data.path()), OnlineDataError);
}

// ---------------------------------------------------------------- sign-in

struct Online {
  // Must stay the first member: the initialisers of both clients read its Config(), and as members
  // are destroyed in reverse order, it outlives the references held to them.
  test::RestBackend server;
  std::shared_ptr<RestAuth> auth = std::make_shared<RestAuth>(server.Config());
  // The database gets its token through this callback and holds the auth client only weakly, so it
  // doesn't keep it alive. Once that client is gone the callback returns an empty token.
  std::shared_ptr<RestDatabase> db = std::make_shared<RestDatabase>(
      server.Config(), [weak = std::weak_ptr<RestAuth>(auth)](const std::atomic<bool>* stop, std::string* error) {
        // The lock keeps the auth client alive for the length of the token call, even if the last
        // outside reference is dropped meanwhile.
        auto a = weak.lock();
        return a ? a->FreshIdTokenOnWorker(stop, error) : std::string();
      });

  // The one account that sign-ins here succeed with. Its user id is not 1001 itself but what
  // RestBackend::UidFor makes of it.
  Online() { server.AddSocialUser("fb-token-ann", "1001", "ann@example.com"); }

  // Blocks until the client's callback delivers the result, so a test can read the state after the
  // sign-in without further waiting.
  services::auth::SignInResult SignIn(const std::string& token,
                                      services::auth::TokenKind kind = services::auth::TokenKind::AccessToken) {
    std::promise<services::auth::SignInResult> done;
    auto f = done.get_future();
    auto credential = auth->FacebookCredential(token);
    // Overwrites the kind the credential came with, so one helper serves both access tokens and ID
    // tokens.
    credential.kind = kind;
    auth->SignIn(credential, [&](services::auth::SignInResult r) { done.set_value(std::move(r)); });
    return Await(f);
  }
  GetResult Get(const Reference& ref) {
    std::promise<GetResult> done;
    auto f = done.get_future();
    db->GetOnce(ref, [&](GetResult r) { done.set_value(std::move(r)); });
    return Await(f);
  }
  // Gives success first and the error text second, in the order of the callback's arguments.
  std::pair<bool, std::string> Set(const Reference& ref, std::string json) {
    std::promise<std::pair<bool, std::string>> done;
    auto f = done.get_future();
    db->SetRawJson(ref, std::move(json), [&](bool ok, std::string e) { done.set_value({ok, std::move(e)}); });
    return Await(f);
  }
};

// Takes any text, also one with slashes or nothing in it. Whether it makes a valid path is decided
// later by RestDatabase, which the key tests below rely on.
Reference UserRef(const std::string& uid) { return Reference("users").Child(uid); }

TEST(RestAuth, ASignInGivesTheUserAndRunsOnAWorkerThread) {
  Online o;
  std::promise<std::thread::id> where;
  auto f = where.get_future();
  // Calls the client directly instead of through Online::SignIn, because the thread that runs the
  // callback is what is being looked at.
  o.auth->SignIn(o.auth->FacebookCredential("fb-token-ann"), [&](services::auth::SignInResult r) {
    EXPECT_TRUE(r.succeeded()) << r.error;
    where.set_value(std::this_thread::get_id());
  });
  // The callback comes on a thread other than the caller's, so whatever it shares with the caller
  // needs a lock, an atomic or a promise.
  EXPECT_NE(Await(f), std::this_thread::get_id());
  auto user = o.auth->CurrentUser();
  ASSERT_TRUE(user.has_value());
  // The whole user is compared, so a wrong email, flag or id fails here. The id must match what
  // the server derives from the provider's number.
  EXPECT_EQ(*user, (services::auth::User{"ann@example.com", true, test::RestBackend::UidFor("1001")}));
  EXPECT_FALSE(o.auth->IdToken().empty());
  // The request carried the provider's token in postBody, the API key in the query.
  EXPECT_NE(o.server.Everything().find(R"("postBody":"access_token=fb-token-ann&providerId=facebook.com")"),
            std::string::npos);
}

TEST(RestAuth, AnIdTokenCredentialIsSentAsIdToken) {
  Online o;
  // The result is dropped on purpose: this token was not registered with the server, and only the
  // request body it produced matters here.
  o.SignIn("header.claims.", services::auth::TokenKind::IdToken);
  EXPECT_NE(o.server.Everything().find(R"("postBody":"id_token=header.claims.&providerId=facebook.com")"),
            std::string::npos);
}

// One reply of the server to a sign-in and the error it must lead to. An absent localId leaves the
// server's own id in place, while an empty string is sent as an empty id, so the two are different
// cases.
struct SignInFailureCase {
  const char* name;
  std::string token;
  Fault fault;
  std::optional<std::string> localId;  // what a hostile server names the user
  const char* error;
};

class RestAuthFailureTest : public ::testing::TestWithParam<SignInFailureCase> {};

// Each case has to fail with a telling error and leave no half signed-in state behind: neither a
// user nor an ID token.
TEST_P(RestAuthFailureTest, FailsWithNoUserAndNoSecretInTheError) {
  const auto& c = GetParam();
  Online o;
  // Both settings go in before the sign-in, since they shape the reply to it.
  o.server.SetFault(Route::SignIn, c.fault);
  o.server.SetLocalIdOverride(c.localId);
  auto result = o.SignIn(c.token);
  EXPECT_EQ(result.status, services::auth::SignInResult::Status::Failed);
  EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  EXPECT_EQ(result.error.find(c.token), std::string::npos) << result.error;
  // The key travels in the query, so an error text that quoted the request address would give it
  // away.
  EXPECT_EQ(result.error.find(test::RestBackend::kApiKey), std::string::npos) << result.error;
  EXPECT_FALSE(o.auth->CurrentUser().has_value());
  EXPECT_TRUE(o.auth->IdToken().empty());
}

// The user id later becomes one segment below "users". An id such as "uid-2/../uid-1" would change
// the path, so the sign-in itself must refuse it. The stalled case depends on the client's time
// limit ending before the 10 s of Await.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestAuthFailureTest,
    ::testing::Values(
        // The server echoes the refused token in its message.
        SignInFailureCase{"unknown_token", "fb-token-nobody", Fault::None, std::nullopt, "INVALID_IDP_RESPONSE"},
        SignInFailureCase{"server_error", "fb-token-ann", Fault::ServerError, std::nullopt, "HTTP 503"},
        SignInFailureCase{"malformed_json", "fb-token-ann", Fault::Malformed, std::nullopt, "no JSON"},
        SignInFailureCase{"oversize_body", "fb-token-ann", Fault::Oversize, std::nullopt, "larger than"},
        SignInFailureCase{"no_answer", "fb-token-ann", Fault::Stall, std::nullopt, "timed out"},
        // A redirect could carry the token and the key elsewhere: not followed.
        SignInFailureCase{"redirected", "fb-token-ann", Fault::Redirect, std::nullopt, "HTTP 307"},
        SignInFailureCase{"user_id_with_slash", "fb-token-ann", Fault::None, std::string("uid-2/../uid-1"),
                          "no valid database key"},
        SignInFailureCase{"user_id_with_dot", "fb-token-ann", Fault::None, std::string("uid.json"),
                          "no valid database key"},
        SignInFailureCase{"empty_user_id", "fb-token-ann", Fault::None, std::string(""), "\"localId\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Server and client are held apart instead of in an Online, so the client can be destroyed while
// the server is still up and stalling.
TEST(RestAuth, StoppingWithASignInInFlightNeverCallsBack) {
  auto server = std::make_unique<test::RestBackend>();
  server->SetFault(Route::SignIn, Fault::Stall);
  auto auth = std::make_shared<RestAuth>(server->Config());
  // Atomic because a callback, if one came, would run on the client's worker thread.
  std::atomic<bool> called{false};
  auth->SignIn(auth->FacebookCredential("fb-token-ann"), [&](services::auth::SignInResult) { called = true; });
  while (server->Count(Route::SignIn) == 0) std::this_thread::sleep_for(1ms);
  // The loop above has seen the request arrive, so from here the sign-in is truly in flight;
  // destroying the client earlier could test one that had not started.
  auto start = std::chrono::steady_clock::now();
  // Drops the only strong reference, so the destructor runs here, with the request still
  // unanswered.
  auth.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);  // aborted, not waited out
  EXPECT_FALSE(called.load());
}

// ---------------------------------------------------------------- token refresh

TEST(RestAuth, ATokenNearItsEndIsRefreshedBeforeTheDatabaseUsesIt) {
  Online o;
  o.server.SetIdTokenLifetime(60);  // inside the 300 s margin
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  // A copy taken before the read, because the refresh during the read replaces the client's token.
  const std::string first = o.auth->IdToken();
  const std::string uid = o.auth->CurrentUser()->userId;
  // The read sets off the refresh: with at most 60 s left, under the 300 s margin, the client
  // first calls the token route and then the database with what it got.
  auto read = o.Get(UserRef(uid));
  EXPECT_EQ(read.status, GetResult::Status::Snapshot) << read.error;
  EXPECT_EQ(o.server.Count(Route::Token), 1);
  // Fatal on a mismatch, as the next lines index the first entry.
  ASSERT_EQ(o.server.DatabaseTokens().size(), 1u);
  EXPECT_NE(o.server.DatabaseTokens()[0], first);
  // The refreshed token is also the one the auth client now holds, so later calls start from it.
  EXPECT_EQ(o.server.DatabaseTokens()[0], o.auth->IdToken());
  // A refresh changes the token, not who is signed in.
  EXPECT_EQ(o.auth->CurrentUser()->userId, uid);
}

// Counterpart of the test above: with the server's usual lifetime the token is outside the margin,
// so no token call is made.
TEST(RestAuth, AFreshTokenIsUsedAsItIs) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const std::string token = o.auth->IdToken();
  o.Get(UserRef(o.auth->CurrentUser()->userId));
  EXPECT_EQ(o.server.Count(Route::Token), 0);
  // Comparing the whole list also proves that the database was called just once.
  EXPECT_EQ(o.server.DatabaseTokens(), std::vector<std::string>{token});
}

// Two refreshes succeed and the third fails. The second shows that the first one's new refresh
// token was kept, the third that a failure leaves the ID token alone.
TEST(RestAuth, AnExplicitRefreshReplacesBothTokensAndAFailedOneKeepsThem) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const std::string first = o.auth->IdToken();
  // Waits for each refresh to end, so the calls never overlap and each starts from the tokens the
  // one before it left.
  auto refresh = [&] {
    std::promise<std::pair<bool, std::string>> done;
    auto f = done.get_future();
    o.auth->Refresh([&](bool ok, std::string e) { done.set_value({ok, std::move(e)}); });
    return Await(f);
  };
  auto [ok, error] = refresh();
  EXPECT_TRUE(ok) << error;
  const std::string second = o.auth->IdToken();
  EXPECT_NE(second, first);
  // The server took the old refresh token back: a second refresh worked only
  // if the new one was kept.
  EXPECT_TRUE(refresh().first);
  o.server.SetFault(Route::Token, Fault::ServerError);
  // Read after the second refresh, so it is that one's token; the failed refresh must leave
  // exactly this one.
  const std::string third = o.auth->IdToken();
  auto [failed, why] = refresh();
  EXPECT_FALSE(failed);
  EXPECT_NE(why.find("HTTP 503"), std::string::npos) << why;
  // Were the token cleared or replaced on failure, one failed call would sign the player out
  // although the old token still works.
  EXPECT_EQ(o.auth->IdToken(), third);
}

// With 60 s left the token is due for a refresh but not yet expired. When the refresh fails, the
// client falls back on the old token instead of failing the write.
TEST(RestAuth, ARefreshFailingWhileTheTokenStillLastsKeepsTheDatabaseGoing) {
  Online o;
  o.server.SetIdTokenLifetime(60);
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  // Set after the sign-in and for the token route alone, so the database still answers normally.
  o.server.SetFault(Route::Token, Fault::Malformed);
  auto write = o.Set(UserRef(o.auth->CurrentUser()->userId), R"({"coins": 5})");
  EXPECT_TRUE(write.first) << write.second;
  // One try and no more: the failed refresh is not repeated within the same write.
  EXPECT_EQ(o.server.Count(Route::Token), 1);
}

// ---------------------------------------------------------------- database

TEST(RestDatabase, TheOwnRecordIsWrittenAndReadBackAsRawJson) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const auto ref = UserRef(o.auth->CurrentUser()->userId);
  // Nothing is stored yet. That is a successful read with no value, which callers must tell apart
  // from a failed one: a failure taken for "no record" could lead them to overwrite a real one.
  auto none = o.Get(ref);
  EXPECT_EQ(none.status, GetResult::Status::Snapshot);
  EXPECT_FALSE(none.rawJson.has_value());
  // Compared as text further down, so it is written without spaces, in the very form expected
  // back.
  const std::string record = R"({"coins":700,"currentLocale":"fr"})";
  auto write = o.Set(ref, record);
  EXPECT_TRUE(write.first) << write.second;
  // Looks straight into the server's store, so an error made alike in writing and reading can't
  // hide.
  EXPECT_EQ(o.server.Stored(ref.Path()), record);
  auto read = o.Get(ref);
  EXPECT_EQ(read.status, GetResult::Status::Snapshot);
  EXPECT_EQ(read.rawJson, record);
}

// The database keeps no nulls and no empty lists or records: what was written
// with them reads back without them, and a value of nothing but those is no
// value at all.
TEST(RestDatabase, AValueReadsBackAsTheDatabaseKeepsIt) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const auto ref = UserRef(o.auth->CurrentUser()->userId);
  // Dropping works from the inside out: "daily" holds only an empty list, so it becomes empty
  // itself and goes too, while "info" loses "gift" but stays for "ads". In a list, a null between
  // values remains so that "B" keeps index 2, and only the trailing null goes.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"coins":5,"date":null,"cells":[],"daily":{"rewards":[]},"info":{"gift":null,"ads":true}})",
       R"({"coins":5,"info":{"ads":true}})"},
      {R"({"games":[{"level":2,"hints":[]}],"empty":{}})", R"({"games":[{"level":2}]})"},
      {R"({"words":["A",null,"B",null]})", R"({"words":["A",null,"B"]})"},
      {R"({"date":null,"rewards":[]})", std::nullopt},
      {"[]", std::nullopt},
  };
  // The cases share one path, so each write must replace the value before it. The fourth one has
  // to remove what the third one stored.
  for (const auto& [written, kept] : cases) {
    SCOPED_TRACE(written);
    // StoredForm works out locally what the server will keep. Checking both against the same text
    // holds the two to one rule.
    EXPECT_EQ(services::clouddb::StoredForm(written), kept);
    auto write = o.Set(ref, written);
    EXPECT_TRUE(write.first) << write.second;
    auto read = o.Get(ref);
    EXPECT_EQ(read.status, GetResult::Status::Snapshot);
    EXPECT_EQ(read.rawJson, kept);
  }
}

// Saves made close together (the level end and the doubled coins) reach the
// server in their order even when the first is slow; a newer one waiting
// behind it takes the place of an older one still waiting.
TEST(RestDatabase, WritesOfOnePathGoOutOneAtATimeInOrder) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const auto ref = UserRef(o.auth->CurrentUser()->userId);
  // Applies to the next database call, here the write of 105. Its 400 ms leave time to queue two
  // more writes behind it.
  o.server.DelayNext(Route::Database, std::chrono::milliseconds(400));
  // The callbacks run off the test's thread, so the list needs a lock.
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> completed;
  std::promise<void> all;
  auto write = [&](std::string coins) {
    // The number is captured by value, as the callback runs after this lambda has returned and its
    // parameter is gone.
    o.db->SetRawJson(ref, R"({"coins":)" + coins + "}", [&, coins](bool ok, std::string) {
      std::lock_guard lock(mutex);
      completed.emplace_back(coins, ok);
      // Holds for the third callback only; setting the promise a second time would throw.
      if (completed.size() == 3) all.set_value();
    });
  };
  // Later checks use the difference from this count, so earlier calls don't matter.
  const int before = o.server.Count(Route::Database);
  // Waits (in real time, at most 10 s) until the server has taken `n` more
  // database calls than at `from`: a sleep of a fixed length is too short on
  // a loaded machine.
  auto arrived = [&](int from, int n) {
    for (int i = 0; i < 1000 && o.server.Count(Route::Database) - from < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked again after the loop, which ends both on success and when the time is up.
    return o.server.Count(Route::Database) - from >= n;
  };
  write("105");
  // Must come before the next write: were 105 still waiting in the client, 108 could take its
  // place and the calls would no longer count up to two.
  ASSERT_TRUE(arrived(before, 1)) << "the first is on its way";
  write("108");
  write("110");
  auto f = all.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(o.server.Stored(ref.Path()), R"({"coins":110})");
  // Three writes, two calls: 105 was already out, 110 took the place of the waiting 108.
  EXPECT_EQ(o.server.Count(Route::Database) - before, 2) << "the waiting 108 was replaced by 110";
  // A replaced write still gets its callback, with success and in its turn, so no caller is left
  // waiting for a save that a newer one has covered.
  EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"105", true}, {"108", true}, {"110", true}}));
  // Another path is not held up by this one.
  o.server.DelayNext(Route::Database, std::chrono::milliseconds(700));
  const int beforeSlow = o.server.Count(Route::Database);
  // Set blocks until its answer, so the slow write needs a thread of its own. The explicit async
  // policy matters: a deferred task would not start until get().
  auto slow = std::async(std::launch::async, [&] { return o.Set(ref, R"({"coins":120})"); });
  // Makes sure the slow write takes the delay, not the other path's write that follows.
  ASSERT_TRUE(arrived(beforeSlow, 1)) << "the slow one is on its way";
  // This path belongs to another user, so the server refuses it. A refusal is enough here, since
  // it shows that the call was answered.
  auto other = o.Set(UserRef("uid-2002"), R"({"coins":1})");
  EXPECT_FALSE(other.first) << "answered (refused) while the slow one still waits";
  // A zero wait only asks for the state: the slow write must still be open after the other one has
  // been answered.
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(slow.get().first);
  EXPECT_EQ(o.server.Stored(ref.Path()), R"({"coins":120})");
}

TEST(RestDatabase, AnotherUsersRecordIsRefusedByTheServer) {
  Online o;
  // Put into the server's store directly, as the client itself could not write this record.
  o.server.Store("users/uid-2002", R"({"coins":1})");
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  auto read = o.Get(UserRef("uid-2002"));
  EXPECT_EQ(read.status, GetResult::Status::Failed);
  EXPECT_NE(read.error.find("HTTP 401 Permission denied"), std::string::npos) << read.error;
  auto write = o.Set(UserRef("uid-2002"), R"({"coins":99999})");
  EXPECT_FALSE(write.first);
  EXPECT_NE(write.second.find("Permission denied"), std::string::npos) << write.second;
  // The refused write must have changed nothing, whatever the client reports.
  EXPECT_EQ(o.server.Stored("users/uid-2002"), R"({"coins":1})");
  // No error text gives away the token that was sent.
  EXPECT_EQ(read.error.find(o.auth->IdToken()), std::string::npos);
}

// Without a sign-in there is no token, and the client stops there with its own error instead of
// letting the server refuse the call.
TEST(RestDatabase, NobodySignedInSendsNothing) {
  Online o;
  auto read = o.Get(UserRef("uid-1001"));
  EXPECT_EQ(read.status, GetResult::Status::Failed);
  EXPECT_NE(read.error.find("Nobody is signed in"), std::string::npos) << read.error;
  EXPECT_EQ(o.server.Count(Route::Database), 0);
}

struct KeyCase {
  const char* name;
  // A std::string and not a char pointer, because one key holds a NUL byte in its middle.
  std::string key;
};

class RestDatabaseKeyTest : public ::testing::TestWithParam<KeyCase> {};

// A key that is more than one segment would name another path (another
// player's record, or the whole "users" list): refused before any request.
TEST_P(RestDatabaseKeyTest, AKeyThatIsNoSingleSegmentIsRefusedUnsent) {
  Online o;
  // Signed in first, so that the refusal can only be due to the key.
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const auto ref = UserRef(GetParam().key);
  // An empty address is the sign for a path that is not valid; the token "t" plays no part in it.
  EXPECT_TRUE(o.db->Address(ref, "t").empty());
  auto read = o.Get(ref);
  EXPECT_EQ(read.status, GetResult::Status::Failed);
  EXPECT_NE(read.error.find("no valid database path"), std::string::npos) << read.error;
  EXPECT_FALSE(o.Set(ref, "{}").first);
  EXPECT_EQ(o.server.Count(Route::Database), 0);
}

// The NUL case passes its length of 5, as otherwise the text would end at "uid", a valid key. The
// 769 bytes are one more than the longest key accepted in the address test below.
INSTANTIATE_TEST_SUITE_P(Keys, RestDatabaseKeyTest,
                         ::testing::Values(KeyCase{"slash", "uid-2002/coins"}, KeyCase{"dot_dot", ".."},
                                           KeyCase{"dot", "uid.json"}, KeyCase{"hash", "uid#x"},
                                           KeyCase{"dollar", "$uid"}, KeyCase{"open_bracket", "uid[0"},
                                           KeyCase{"close_bracket", "uid]"}, KeyCase{"newline", "uid\n"},
                                           KeyCase{"nul", std::string("uid\0x", 5)}, KeyCase{"delete", "uid\x7f"},
                                           KeyCase{"empty", ""}, KeyCase{"too_long", std::string(769, 'a')}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null address means that the result need only be non-empty.
struct AddressCase {
  std::string key;
  const char* address;  // after the database root
};

TEST(RestDatabase, KeysAndTokensAreEscapedInTheAddress) {
  // The token "to+k&en=" turns into "to%2Bk%26en%3D", so its signs can't end or split the query. A
  // key of "%2F" becomes "%252F", which the server decodes back to that text and not to a slash.
  // Bytes beyond ASCII are escaped one by one.
  const std::vector<AddressCase> cases = {
      {"uid-1001", "/users/uid-1001.json?auth=to%2Bk%26en%3D"},
      {"a b?c&d=e", "/users/a%20b%3Fc%26d%3De.json?auth=to%2Bk%26en%3D"},
      {"%2F", "/users/%252F.json?auth=to%2Bk%26en%3D"},
      {"caf\xc3\xa9", "/users/caf%C3%A9.json?auth=to%2Bk%26en%3D"},
      {std::string(768, 'a'), nullptr},
  };
  test::RestBackend server;
  // The token source is left empty, since Address gets its token as an argument and sends nothing.
  RestDatabase db(server.Config(), {});
  for (const auto& c : cases) {
    std::string address = db.Address(UserRef(c.key), "to+k&en=");
    if (c.address)
      EXPECT_EQ(address, server.base() + "/db" + c.address) << c.key;
    else
      EXPECT_FALSE(address.empty()) << "a 768-byte key is one segment";
  }
}

TEST(RestDatabase, AnEscapedKeyReachesTheServerAsOneSegment) {
  Online o;
  // The server names the user by this id, so its rule on own records lets the write through and
  // the escaping can be seen on a real request.
  o.server.SetLocalIdOverride("uid a&b");
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  auto write = o.Set(UserRef("uid a&b"), "{\"coins\":3}");
  EXPECT_TRUE(write.first) << write.second;
  EXPECT_EQ(o.server.Stored("users/uid a&b"), "{\"coins\":3}");
  // The space went out as %20 and the ampersand as %26, while the store above holds the plain key:
  // it was decoded once, and as one segment.
  EXPECT_EQ(o.server.Targets().back(), "PUT /db/users/uid%20a%26b.json");
}

struct DbFaultCase {
  const char* name;
  Fault fault;
  const char* error;
};

class RestDatabaseFaultTest : public ::testing::TestWithParam<DbFaultCase> {};

// A failed read must carry no value, or a caller could take a broken reply for the stored record.
TEST_P(RestDatabaseFaultTest, AReadThatGoesWrongFailsAndAWriteToo) {
  const auto& c = GetParam();
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  const auto ref = UserRef(o.auth->CurrentUser()->userId);
  // Set after the sign-in and for the database route alone, so the user and the token are in order
  // and the error comes from this call.
  o.server.SetFault(Route::Database, c.fault);
  auto read = o.Get(ref);
  EXPECT_EQ(read.status, GetResult::Status::Failed);
  EXPECT_FALSE(read.rawJson.has_value());
  EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  // These two concern the body of the reply, and for them only the read is checked; nothing is
  // claimed here about a write.
  if (c.fault != Fault::Malformed && c.fault != Fault::Oversize) {
    // An empty record is valid JSON, so the client sends it and the failure comes from the
    // server's side.
    auto write = o.Set(ref, "{}");
    EXPECT_FALSE(write.first);
    EXPECT_NE(write.second.find(c.error), std::string::npos) << write.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, RestDatabaseFaultTest,
                         ::testing::Values(DbFaultCase{"server_error", Fault::ServerError, "HTTP 503"},
                                           DbFaultCase{"malformed_json", Fault::Malformed, "no JSON"},
                                           DbFaultCase{"oversize_body", Fault::Oversize, "larger than"},
                                           DbFaultCase{"no_answer", Fault::Stall, "timed out"},
                                           DbFaultCase{"redirected", Fault::Redirect, "HTTP 307"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestDatabase, AValueThatIsNoJsonIsNotSent) {
  Online o;
  ASSERT_TRUE(o.SignIn("fb-token-ann").succeeded());
  // The text breaks off after the colon. The client checks it before sending, so the server counts
  // no database call and its record can't be harmed.
  auto write = o.Set(UserRef(o.auth->CurrentUser()->userId), "{\"coins\": ");
  EXPECT_FALSE(write.first);
  EXPECT_NE(write.second.find("no JSON"), std::string::npos);
  EXPECT_EQ(o.server.Count(Route::Database), 0);
}

}  // namespace
