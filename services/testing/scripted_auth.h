#pragma once
// Test double of the backend's authentication. A sign-in succeeds (signing
// in the scripted user), fails or is cancelled, as the test scripts; its
// completion runs on the double's own worker thread, as with the real
// service, at once or when the test releases it. Every credential is kept.
// Thread-safe: the game calls it from the main thread and from workers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/auth.h"

namespace services::auth {

class ScriptedAuth final : public AuthService {
 public:
  ScriptedAuth();
  ~ScriptedAuth() override;

  // --- script (read when a sign-in is asked for) ---
  void SetOutcome(SignInResult::Status status, std::string error = {});
  // Who a successful sign-in signs in.
  void SetUser(User user);
  // Signs a user in (or out) at once, without a sign-in.
  void SetCurrentUser(std::optional<User> user);
  // While holding, sign-ins wait for Release().
  void Hold(bool hold);
  // Completes the held sign-ins on the worker, in the order they were asked.
  size_t Release();
  // Waits until every completion due so far has run. Not from a completion.
  void Settle();

  // --- record ---
  std::vector<Credential> Credentials() const;
  size_t held() const;

  // --- the service ---
  void SignIn(Credential credential, std::function<void(SignInResult)> onWorker) override;
  std::optional<User> CurrentUser() const override;
  // "id-token-of-<user id>" while signed in: tells test servers who asks.
  std::string IdToken() const override;
  void SignOut() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace services::auth
