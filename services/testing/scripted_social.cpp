/*
 * Records SDK calls as lines of text, copies the scripted answer at the moment of the call, and
 * passes the callback to Deliver, which posts or holds it. Init and login change the double's own
 * state only when that callback runs, so until then the game sees the earlier state.
 */
#include "services/testing/scripted_social.h"

#include <utility>

namespace services::social {

ScriptedSocial::ScriptedSocial(engine::MainThreadQueue::Poster poster) : poster_(std::move(poster)) {}

size_t ScriptedSocial::Release() {
  auto held = std::exchange(held_, {});
  for (auto& fn : held) poster_.Post(std::move(fn));
  return held.size();
}

void ScriptedSocial::Deliver(std::function<void()> fn) {
  if (hold)
    held_.push_back(std::move(fn));
  else
    poster_.Post(std::move(fn));
}

void ScriptedSocial::HideGame(bool shown) {
  // The handler is copied, so a later Init does not redirect a notice already held. Without a
  // handler nothing is delivered.
  if (onHide_) Deliver([hide = onHide_, shown] { hide(shown); });
}

void ScriptedSocial::Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) {
  calls.push_back("Init");
  onHide_ = std::move(onHideUnity);
  bool succeeds = initSucceeds;
  Deliver([this, life = std::weak_ptr<int>(life_), succeeds, done = std::move(onInitComplete)] {
    // Once the double is gone `this` must not be touched; the game's callback is not called
    // either.
    if (life.expired()) return;
    // Set before the callback, which may ask IsInitialized(). A failed start still calls back.
    initialized_ = succeeds;
    if (done) done();
  });
}

void ScriptedSocial::ActivateApp() { calls.push_back("ActivateApp"); }

void ScriptedSocial::LogInWithReadPermissions(std::vector<std::string> permissions,
                                              std::function<void(LoginResult)> callback) {
  std::string line = "LogInWithReadPermissions ";
  for (size_t i = 0; i < permissions.size(); ++i) line += (i ? "," : "") + permissions[i];
  calls.push_back(std::move(line));
  Login outcome = login;
  AccessToken who = account;
  Deliver([this, life = std::weak_ptr<int>(life_), outcome, who, callback = std::move(callback)] {
    if (life.expired()) return;
    LoginResult result;
    switch (outcome) {
      case Login::Succeed:
        // Only success touches the token; a cancelled or failed login leaves an earlier one in
        // place.
        token_ = who;
        result.rawResult = "{\"user_id\":\"" + who.userId + "\"}";
        break;
      case Login::Cancel: result.cancelled = true; break;
      case Login::Fail: result.error = "scripted login failure"; break;
    }
    if (callback) callback(std::move(result));
  });
}

void ScriptedSocial::ShareLink(std::string contentUrl, std::string title, std::string description,
                               std::optional<std::string> photoUrl, std::function<void(ShareResult)> callback) {
  calls.push_back("ShareLink " + contentUrl + "|" + title + "|" + description + "|" + photoUrl.value_or("-"));
  // Needs no life check: the lambda owns copies and uses nothing of the double.
  Deliver([result = shareResult, callback = std::move(callback)] {
    if (callback) callback(result);
  });
}

void ScriptedSocial::AppRequestFriendFinder(std::function<void(std::optional<FriendFinderResult>)> callback) {
  calls.push_back("AppRequestFriendFinder");
  // Thrown straight to the caller after the call is recorded; the callback is never run.
  if (!friendFinderThrows.empty()) throw SocialError(friendFinderThrows);
  Deliver([result = friendFinderResult, callback = std::move(callback)] {
    if (callback) callback(result);
  });
}

}  // namespace services::social
