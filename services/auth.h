#pragma once
// The backend's authentication as the game uses it: a credential made from
// the social network's token, a sign-in that completes later on a worker
// thread of the service, and the signed-in user.
//
// Tokens are secrets: they live in memory only. Nothing here (or in any
// implementation) writes them to the log, the analytics or the save.
//
// The game reaches the service through Auth(); the program installs it with
// SetAuth at start-up. With none installed, authentication is not available
// (Auth() is null) and the game treats the player as never signed in.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace services::auth {

// Which kind of token a credential carries: the social network hands out
// access tokens; an OpenID provider (and the backend's emulator) takes an
// ID token of the provider's claims.
enum class TokenKind { AccessToken, IdToken };

inline constexpr const char* kFacebookProviderId = "facebook.com";

struct Credential {
  std::string providerId;
  std::string token;  // secret
  TokenKind kind = TokenKind::AccessToken;
};

struct User {
  std::string email;
  bool emailVerified = false;
  std::string userId;  // the backend's id of the account

  friend bool operator==(const User&, const User&) = default;
};

struct SignInResult {
  enum class Status { Succeeded, Failed, Cancelled };
  Status status = Status::Failed;
  std::string error;  // why, for a failure; never holds a token

  bool succeeded() const { return status == Status::Succeeded; }
};

const char* StatusName(SignInResult::Status status);

class AuthService {
 public:
  virtual ~AuthService() = default;

  // A credential of the social network for `accessToken`. Any thread.
  virtual Credential FacebookCredential(std::string accessToken) {
    return Credential{kFacebookProviderId, std::move(accessToken), TokenKind::AccessToken};
  }

  // Signs in with `credential`. Returns at once; `onWorker` is called once,
  // later, on a worker thread of the service (never inside this call). After
  // a success CurrentUser() already answers the new user when `onWorker` runs.
  virtual void SignIn(Credential credential, std::function<void(SignInResult)> onWorker) = 0;

  // The signed-in user, if any. Any thread.
  virtual std::optional<User> CurrentUser() const = 0;

  // The signed-in user's current ID token (empty when nobody is signed in),
  // for the database client only. Any thread.
  virtual std::string IdToken() const = 0;

  // A fresh ID token, refreshed first when it is about to expire; empty on
  // failure. `onWorker` runs on a worker thread of the service, or inside
  // the call when no refresh is needed. The default hands out IdToken().
  virtual void GetFreshIdToken(std::function<void(std::string idToken)> onWorker) {
    onWorker(IdToken());
  }

  // Forgets the signed-in user. Any thread.
  virtual void SignOut() {}
};

// The process-wide service; null when authentication is not available. Any thread.
std::shared_ptr<AuthService> Auth();
// Installs `service` (nullptr: not available). Any thread.
void SetAuth(std::shared_ptr<AuthService> service);

}  // namespace services::auth
