// The sign-in client against the backend's own authentication emulator
// (started by scripts/test_online.sh, which sets KELVASH_AUTH_EMULATOR to
// its address). The emulator takes the social provider's credential only as
// an ID token of the provider's claims, unsigned; it serves the refresh too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <random>

#include "services/cloud_database.h"
#include "services/online_config.h"
#include "services/rest_auth.h"

namespace {

using namespace std::chrono_literals;
using services::auth::SignInResult;
using services::auth::TokenKind;
using services::online::RestAuth;

// Base64 with the URL alphabet and no padding, as tokens use it. Three bytes become four
// characters, and a rest of one or two bytes becomes two or three. So "Man" gives "TWFu", "Ma"
// gives "TWE" and "M" gives "TQ".
std::string Base64Url(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for texts shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed, and a byte above 127 would
    // otherwise spread its sign over the higher bits.
    unsigned v = (unsigned(std::uint8_t(bytes[i])) << 16) | (unsigned(std::uint8_t(bytes[i + 1])) << 8) |
                 std::uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left: its 8 bits fill one character and the top two bits of a second, the rest being
  // zero.
  if (i + 1 == bytes.size()) {
    unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
    out += kAlphabet[(v >> 18) & 63], out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned(std::uint8_t(bytes[i])) << 16) | (unsigned(std::uint8_t(bytes[i + 1])) << 8);
    out += kAlphabet[(v >> 18) & 63], out += kAlphabet[(v >> 12) & 63], out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// An unsigned token ("alg": "none") of the provider's claims.
std::string UnsignedIdToken(const std::string& subject, const std::string& email) {
  // Header and claims are followed by a dot and an empty signature. Subject and email go into the
  // JSON as they are, so they must not hold quotes or backslashes.
  return Base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
         Base64Url(R"({"sub":")" + subject + R"(","email":")" + email + R"(","email_verified":true})") + ".";
}

class AuthEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("KELVASH_AUTH_EMULATOR");
    // Stops here when the variable is missing, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(base, nullptr) << "KELVASH_AUTH_EMULATOR is not set: run this through scripts/test_online.sh";
    const std::string b = base;
    // Both service addresses keep their usual host name, but as the first part of a path below the
    // emulator's address.
    config = services::online::ParseOnlineConfig(R"({"projectId": "demo-kelvash", "apiKey": "demo-key", "appId": "1",
        "clientToken": "c", "authUrl": ")" + b + R"(/identitytoolkit.googleapis.com/v1", "secureTokenUrl": ")" + b +
                                                 R"(/securetoken.googleapis.com/v1", "timeoutSeconds": 10})");
    // A new random subject for each test, so that accounts created by earlier tests or runs do not
    // decide the outcome.
    std::random_device random;
    subject = "fb-" + std::to_string(random()) + std::to_string(random());
  }
  // Turns the callback into a plain return value by waiting on a future. The kind is overwritten
  // after the credential is made, so a test can present the same text as either sort of token.
  SignInResult SignIn(RestAuth& auth, const std::string& token, TokenKind kind) {
    std::promise<SignInResult> done;
    auto credential = auth.FacebookCredential(token);
    credential.kind = kind;
    auth.SignIn(credential, [&](SignInResult r) { done.set_value(std::move(r)); });
    auto f = done.get_future();
    // The wait is longer than the configured 10 second request timeout, which leaves the client
    // time to report its own error first.
    if (f.wait_for(20s) != std::future_status::ready) return {SignInResult::Status::Failed, "no answer in 20 s"};
    return f.get();
  }

  services::online::OnlineConfig config;
  std::string subject;
};

TEST_F(AuthEmulatorTest, AnIdTokenOfTheProvidersClaimsSignsInAndTheSameClaimsFindTheSameUser) {
  RestAuth first(config);
  auto result = SignIn(first, UnsignedIdToken(subject, "ann@example.com"), TokenKind::IdToken);
  ASSERT_TRUE(result.succeeded()) << result.error;
  auto user = first.CurrentUser();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->email, "ann@example.com");
  EXPECT_TRUE(user->emailVerified);
  // The user id has to be usable as a key in the cloud database too.
  EXPECT_TRUE(services::clouddb::IsValidKey(user->userId)) << user->userId;
  EXPECT_FALSE(first.IdToken().empty());

  // A second device signing in with the same provider account.
  RestAuth second(config);
  // The second client shares only the config with the first, so an equal user id must come from
  // the matching subject in the claims.
  ASSERT_TRUE(SignIn(second, UnsignedIdToken(subject, "ann@example.com"), TokenKind::IdToken).succeeded());
  EXPECT_EQ(second.CurrentUser()->userId, user->userId);
}

TEST_F(AuthEmulatorTest, AnAccessTokenIsRefusedAndNobodyIsSignedIn) {
  RestAuth auth(config);
  auto result = SignIn(auth, "an-access-token", TokenKind::AccessToken);
  EXPECT_EQ(result.status, SignInResult::Status::Failed);
  // The emulator answers an access token with 501. The error must carry that status but must not
  // repeat the token, which could otherwise end up in logs.
  EXPECT_NE(result.error.find("HTTP 501"), std::string::npos) << result.error;
  EXPECT_EQ(result.error.find("an-access-token"), std::string::npos) << result.error;
  EXPECT_FALSE(auth.CurrentUser().has_value());
}

TEST_F(AuthEmulatorTest, TheTokenIsRefreshedForTheSameUser) {
  // A margin past the token's whole lifetime: every use refreshes first.
  config.refreshMargin = std::chrono::seconds(7200);
  RestAuth auth(config);
  ASSERT_TRUE(SignIn(auth, UnsignedIdToken(subject, "bob@example.com"), TokenKind::IdToken).succeeded());
  // Kept from before the refresh, to show that a new token does not change the user.
  const std::string uid = auth.CurrentUser()->userId;

  std::promise<std::pair<bool, std::string>> refreshed;
  auth.Refresh([&](bool ok, std::string error) { refreshed.set_value({ok, std::move(error)}); });
  auto f = refreshed.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  auto [ok, error] = f.get();
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(auth.CurrentUser()->userId, uid);

  std::promise<std::string> fresh;
  // This callback delivers only a token and no error text, so a non-empty token is the sign of
  // success.
  auth.GetFreshIdToken([&](std::string token) { fresh.set_value(std::move(token)); });
  auto g = fresh.get_future();
  ASSERT_EQ(g.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(g.get().empty());
}

}  // namespace
