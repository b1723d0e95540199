/*
 * Keeps one signed-in session in memory and its ID token usable. Public calls that need the
 * network hand the work to worker threads, where SignInNow builds a session from the reply and
 * RefreshNow swaps new tokens into the current one. `mutex_` guards the session and is held for
 * short copies, never across a request; `refreshMutex_` covers a whole refresh and is taken before
 * `mutex_`. The session's serial tells a refresh whether the session it started from is still in
 * place.
 */
#include "services/rest_auth.h"

#include <nlohmann/json.hpp>

#include "services/cloud_database.h"
#include "services/online_replies.h"

namespace services::online {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

}  // namespace

RestAuth::RestAuth(OnlineConfig config) : config_(std::move(config)) {}

RestAuth::~RestAuth() { workers_.Stop(); }

void RestAuth::SignIn(auth::Credential credential, std::function<void(auth::SignInResult)> onWorker) {
  auto task = [this, credential = std::move(credential), onWorker = std::move(onWorker)](
                  const std::atomic<bool>& stop) {
    auth::SignInResult result = SignInNow(credential, stop);
    if (stop.load(std::memory_order_acquire)) return;  // shutting down: nobody to tell
    if (onWorker) onWorker(std::move(result));
  };
  if (!workers_.Start(std::move(task))) return;
}

auth::SignInResult RestAuth::SignInNow(const auth::Credential& credential, const std::atomic<bool>& stop) {
  using Status = auth::SignInResult::Status;
  // The failure text is built from the reply, which could repeat what was sent, so both secrets
  // are handed to Redact with it.
  const std::vector<std::string> secrets{credential.token, config_.apiKey};
  if (credential.token.empty()) return {Status::Failed, "Sign-in failed: the credential has no token"};
  const char* field = credential.kind == auth::TokenKind::IdToken ? "id_token" : "access_token";
  // `postBody` is form text carried as one string inside the JSON, so the token is encoded twice:
  // by FormBody and then by the dump. A provider id in the credential wins over the configured
  // one.
  json body = {
      {"postBody", FormBody({{field, credential.token},
                             {"providerId", credential.providerId.empty() ? config_.providerId : credential.providerId}})},
      {"requestUri", config_.requestUri},
      {"returnSecureToken", true},
      {"returnIdpCredential", true},
  };
  HttpRequest request;
  request.method = "POST";
  request.url = config_.signInWithIdpUrl + "?key=" + Escape(config_.apiKey);
  request.headers = {"Content-Type: application/json"};
  request.body = body.dump();
  HttpResponse reply = PerformHttp(request, config_.limits, &stop);
  if (!reply.ok()) return {Status::Failed, Redact(DescribeFailure("Sign-in failed", reply), secrets)};

  // Filled in locally and published after the last check, so a failed sign-in leaves an earlier
  // session in force.
  Session session;
  try {
    SignInReply r = ReadSignInReply(reply.body);
    session.idToken = std::move(r.idToken);
    session.refreshToken = std::move(r.refreshToken);
    session.user.userId = std::move(r.localId);
    session.user.email = std::move(r.email);
    session.user.emailVerified = r.emailVerified;
    // The reply gives a lifetime, not a moment. Counting it from now on the steady clock keeps the
    // deadline unmoved when the device's wall clock is changed.
    session.expires = Clock::now() + r.expiresIn;
  } catch (const OnlineDataError& e) {
    return {Status::Failed, std::string("Sign-in failed: ") + e.what()};
  }
  // The id names the player's record in the database: an id that is no
  // single path segment would name someone else's.
  if (!clouddb::IsValidKey(session.user.userId))
    return {Status::Failed, "Sign-in failed: the reply's user id is no valid database key"};
  {
    // Raising the serial under the lock that publishes the session gives each sign-in its own
    // number, even when the same player signs in twice.
    std::lock_guard lock(mutex_);
    session.serial = ++serials_;
    session_ = std::move(session);
  }
  return {Status::Succeeded, {}};
}

std::optional<auth::User> RestAuth::CurrentUser() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->user;
}

std::string RestAuth::IdToken() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->idToken : std::string();
}

void RestAuth::SignOut() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

// Trades the refresh token for a new ID token in three steps: copy what is needed under the lock,
// send the request unlocked, then lock again and store. Callers hold `refreshMutex_` and must not
// hold `mutex_`, which is taken here. `error` may be null.
bool RestAuth::RefreshNow(const std::atomic<bool>* stop, std::string* error) {
  std::string refreshToken, userId;
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(mutex_);
    if (!session_) {
      if (error) *error = "Nobody is signed in";
      return false;
    }
    refreshToken = session_->refreshToken;
    userId = session_->user.userId;
    // Remembered to recognise the session after the request. If this is 1 and a sign-in during the
    // request stores serial 2, the reply is dropped instead of overwriting the newer tokens.
    serial = session_->serial;
  }
  const std::vector<std::string> secrets{refreshToken, config_.apiKey};
  HttpRequest request;
  request.method = "POST";
  request.url = config_.tokenUrl + "?key=" + Escape(config_.apiKey);
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.body = FormBody({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
  HttpResponse reply = PerformHttp(request, config_.limits, stop);
  if (!reply.ok()) {
    if (error) *error = Redact(DescribeFailure("Token refresh failed", reply), secrets);
    return false;
  }
  std::string idToken, newRefresh, replyUser;
  Clock::time_point expires;
  try {
    RefreshReply r = ReadRefreshReply(reply.body);
    idToken = std::move(r.idToken);
    newRefresh = std::move(r.refreshToken);
    replyUser = std::move(r.userId);
    expires = Clock::now() + r.expiresIn;
  } catch (const OnlineDataError& e) {
    if (error) *error = std::string("Token refresh failed: ") + e.what();
    return false;
  }
  // A reply that names no user is accepted; one that names a different user is refused before
  // anything is stored.
  if (!replyUser.empty() && replyUser != userId) {
    if (error) *error = "Token refresh failed: the token is another user's";
    return false;
  }
  std::lock_guard lock(mutex_);
  // A sign-in (or sign-out) in between wins over this refresh.
  if (!session_ || session_->serial != serial) {
    if (error) *error = "Token refresh failed: the user changed meanwhile";
    return false;
  }
  // The tokens and the deadline change together under the lock, so a reader never pairs the new
  // token with the old expiry. The serial stays, since this is still the same sign-in.
  session_->idToken = std::move(idToken);
  session_->refreshToken = std::move(newRefresh);
  session_->expires = expires;
  return true;
}

std::string RestAuth::FreshIdTokenOnWorker(const std::atomic<bool>* stop, std::string* error) {
  // Taken before the session is read: a caller that waited here then sees the token the previous
  // refresh stored, and usually returns it without a request of its own.
  std::lock_guard refreshing(refreshMutex_);
  Clock::time_point expires;
  std::string token;
  {
    std::lock_guard lock(mutex_);
    if (!session_) {
      if (error) *error = "Nobody is signed in";
      return {};
    }
    token = session_->idToken;
    expires = session_->expires;
  }
  // With a margin of 5 minutes, a token with 8 minutes left is returned as it is, while one with 3
  // minutes left, or exactly 5, goes on to a refresh.
  if (Clock::now() + config_.refreshMargin < expires) return token;
  std::string why;
  if (RefreshNow(stop, &why)) return IdToken();
  // A token not yet expired still serves while the refresh is failing.
  if (Clock::now() < expires) return token;
  if (error) *error = why;
  return {};
}

void RestAuth::GetFreshIdToken(std::function<void(std::string idToken)> onWorker) {
  workers_.Start([this, onWorker = std::move(onWorker)](const std::atomic<bool>& stop) {
    // No error text is asked for; an empty token is the callback's sign of failure.
    std::string token = FreshIdTokenOnWorker(&stop, nullptr);
    if (!stop.load(std::memory_order_acquire) && onWorker) onWorker(std::move(token));
  });
}

void RestAuth::Refresh(std::function<void(bool ok, std::string error)> onWorker) {
  workers_.Start([this, onWorker = std::move(onWorker)](const std::atomic<bool>& stop) {
    std::string error;
    bool ok;
    {
      // The lock ends with this block, before the callback runs, so a callback may itself ask for
      // a fresh token without blocking on it.
      std::lock_guard refreshing(refreshMutex_);
      ok = RefreshNow(&stop, &error);
    }
    if (!stop.load(std::memory_order_acquire) && onWorker) onWorker(ok, std::move(error));
  });
}

}  // namespace services::online
