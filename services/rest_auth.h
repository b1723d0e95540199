#pragma once
// The backend's authentication over its public REST protocol:
// accounts:signInWithIdp with the social network's token, and the
// secure-token refresh of the ID token before it expires.
//
// Every request runs on a worker thread of this client and completes there.
// The ID token, the refresh token and the provider's token live in memory
// only; no error text carries them (replies are redacted).
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/auth.h"
#include "services/online_config.h"
#include "services/internal/online_http.h"

namespace services::online {

class RestAuth final : public auth::AuthService {
 public:
  explicit RestAuth(OnlineConfig config);
  // Stops the requests in flight and waits for their threads; their
  // completions never run.
  ~RestAuth() override;
  RestAuth(const RestAuth&) = delete;
  RestAuth& operator=(const RestAuth&) = delete;

  void SignIn(auth::Credential credential, std::function<void(auth::SignInResult)> onWorker) override;
  std::optional<auth::User> CurrentUser() const override;
  std::string IdToken() const override;
  // Refreshes first when less than the configured margin is left.
  void GetFreshIdToken(std::function<void(std::string idToken)> onWorker) override;
  void SignOut() override;

  // Blocking form of the above, for a worker thread (the database client's):
  // the current ID token, refreshed first when it is about to expire. Empty,
  // with `error` set, when nobody is signed in or the refresh failed.
  std::string FreshIdTokenOnWorker(const std::atomic<bool>* stop, std::string* error);

  // Refreshes now, whatever is left (tests; a rejected token). On a worker thread.
  void Refresh(std::function<void(bool ok, std::string error)> onWorker);

  std::size_t inFlight() const { return workers_.inFlight(); }

 private:
  struct Session {
    auth::User user;
    std::string idToken;
    std::string refreshToken;
    std::chrono::steady_clock::time_point expires;
    std::uint64_t serial = 0;  // which sign-in this session came from
  };

  auth::SignInResult SignInNow(const auth::Credential& credential, const std::atomic<bool>& stop);
  bool RefreshNow(const std::atomic<bool>* stop, std::string* error);

  const OnlineConfig config_;
  mutable std::mutex mutex_;
  std::optional<Session> session_;
  std::uint64_t serials_ = 0;
  // One refresh at a time: the others wait for its token.
  std::mutex refreshMutex_;
  WorkerThreads workers_;
};

}  // namespace services::online
