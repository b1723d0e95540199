/*
 * Answers sign-ins from a script. SignIn records the credential, copies the scripted outcome and
 * user, and has the completion run on the worker, either at once or after Release when held. A
 * completion that succeeds makes the copied user current before it calls back. Tests call Settle
 * to wait for posted completions; held ones are not waited for.
 */
#include "services/testing/scripted_auth.h"

#include <mutex>
#include <utility>

#include "services/internal/task_worker.h"

namespace services::auth {

struct ScriptedAuth::State {
  mutable std::mutex mutex;
  SignInResult::Status status = SignInResult::Status::Succeeded;
  std::string error;
  User user{"player@example.com", true, "scripted-user-1"};
  std::optional<User> current;
  bool hold = false;
  std::vector<Credential> credentials;
  std::vector<std::function<void()>> held;
  // Last, so it stops (running what is queued) before the rest goes.
  std::unique_ptr<TaskWorker> worker = std::make_unique<TaskWorker>("Scripted authentication");
};

ScriptedAuth::ScriptedAuth() : state_(std::make_shared<State>()) {}

// Stops the worker while state_ still owns State, so queued completions can lock it and set the
// user. It also keeps a completion from becoming State's last owner and destroying the worker from
// its own thread.
ScriptedAuth::~ScriptedAuth() { state_->worker.reset(); }

void ScriptedAuth::SetOutcome(SignInResult::Status status, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->status = status;
  state_->error = std::move(error);
}

void ScriptedAuth::SetUser(User user) {
  std::lock_guard lock(state_->mutex);
  state_->user = std::move(user);
}

void ScriptedAuth::SetCurrentUser(std::optional<User> user) {
  std::lock_guard lock(state_->mutex);
  state_->current = std::move(user);
}

void ScriptedAuth::Hold(bool hold) {
  std::lock_guard lock(state_->mutex);
  state_->hold = hold;
}

size_t ScriptedAuth::Release() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(state_->mutex);
    held.swap(state_->held);
  }
  for (auto& fn : held) state_->worker->Post(std::move(fn));
  // The functions were moved out but the vector keeps its length, so this is the number released.
  return held.size();
}

void ScriptedAuth::Settle() { state_->worker->WaitIdle(); }

std::vector<Credential> ScriptedAuth::Credentials() const {
  std::lock_guard lock(state_->mutex);
  return state_->credentials;
}

size_t ScriptedAuth::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held.size();
}

void ScriptedAuth::SignIn(Credential credential, std::function<void(SignInResult)> onWorker) {
  std::weak_ptr<State> weak = state_;
  std::lock_guard lock(state_->mutex);
  state_->credentials.push_back(std::move(credential));
  // Copied now, so a SetOutcome or SetUser made while the sign-in is held affects only later ones.
  SignInResult result{state_->status, state_->error};
  User user = state_->user;
  auto complete = [weak, result, user, onWorker = std::move(onWorker)] {
    if (auto s = weak.lock()) {
      if (result.succeeded()) {
        std::lock_guard lock(s->mutex);
        s->current = user;
      }
    }
    // Called after the lock above is released, so the callback may use CurrentUser or IdToken.
    if (onWorker) onWorker(result);
  };
  if (state_->hold)
    state_->held.push_back(std::move(complete));
  else
    state_->worker->Post(std::move(complete));
}

std::optional<User> ScriptedAuth::CurrentUser() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

std::string ScriptedAuth::IdToken() const {
  std::lock_guard lock(state_->mutex);
  return state_->current ? "id-token-of-" + state_->current->userId : std::string();
}

void ScriptedAuth::SignOut() { SetCurrentUser(std::nullopt); }

}  // namespace services::auth
