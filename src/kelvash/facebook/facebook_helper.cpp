/*
 * Runs a login as a chain of callbacks: Login opens the dialog, AuthCallback fetches the access
 * token, SignIn trades it for a backend user, and a task on the main thread writes the save and
 * starts the cloud read. The outcome is left in one of two atomic flags, which Update turns into
 * an analytics event and a call to the subscribers. Listeners learn that a login failed, not why.
 * The login callbacks hold a reference that can read as none, because the helper may go with its
 * scene before they run.
 */
#include "kelvash/facebook/facebook_helper.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/auth.h"

namespace kelvash::facebook {

namespace {

void SendEvent(const char* name) {
  if (auto* analytics = firebase::AnalyticsManager::Instance()) analytics->LogEvent(name);
}

// The account fields of a signed-in user, written into the live record.
void RecordAccount(const services::auth::User& user) {
  auto* saves = serialization::SaveManager::Instance();
  // With no save loaded the fields are dropped, yet the sign-in still counts as a success.
  if (!saves || !saves->save()) return;
  auto& info = *saves->save()->userInfo;
  info.logged = true;
  info.email = user.email;
  info.emailVerified = user.emailVerified;
  // This is the backend's id; the social network's own goes into facebookId, which LoginModal
  // fills in on the success callback.
  info.userId = user.userId;
}

}  // namespace

void FacebookHelper::Awake() {
  auto sdk = services::social::Social();
  if (!sdk) return;
  // An SDK that is already initialised is only activated, so a helper in a later scene does not
  // initialise it twice.
  if (sdk->IsInitialized()) {
    sdk->ActivateApp();
    return;
  }
  auto self = RefTo<FacebookHelper>();
  sdk->Init(
      [self] {
        if (auto* helper = self.get()) helper->InitCallback();
      },
      // The game keeps running while the SDK covers it.
      [](bool) {});
}

void FacebookHelper::InitCallback() {
  auto sdk = services::social::Social();
  if (sdk && sdk->IsInitialized())
    sdk->ActivateApp();
  else
    engine::Log::Info("Failed to Initialize the Facebook SDK");
}

void FacebookHelper::Login() {
  auto sdk = services::social::Social();
  if (!sdk) {
    // No social network on this build: the login can only fail.
    invokeError.store(true, std::memory_order_release);
    return;
  }
  std::vector<std::string> permissions{"public_profile", "email"};
  auto self = RefTo<FacebookHelper>();
  sdk->LogInWithReadPermissions(std::move(permissions), [self](const services::social::LoginResult&) {
    if (auto* helper = self.get()) helper->AuthCallback();
  });
}

// Judges the dialog by the SDK's state, not by the result it passed: no session or no token, for
// whatever reason, is an error.
void FacebookHelper::AuthCallback() {
  auto sdk = services::social::Social();
  std::optional<services::social::AccessToken> token;
  if (sdk && sdk->IsLoggedIn()) token = sdk->CurrentAccessToken();
  if (!token) {
    invokeError.store(true, std::memory_order_release);
    return;
  }
  SignIn(token->tokenString);
}

void FacebookHelper::SignIn(const std::string& accessToken) {
  auto auth = services::auth::Auth();
  if (!auth) {
    invokeError.store(true, std::memory_order_release);
    return;
  }
  auto self = RefTo<FacebookHelper>();
  auto poster = world().mainThread().poster();
  // A strong pointer inside the service's own callback could keep the service alive. If it has
  // gone, no user is read and the sign-in counts as failed.
  std::weak_ptr<services::auth::AuthService> weakAuth = auth;
  auth->SignIn(auth->FacebookCredential(accessToken), [self, poster, weakAuth](services::auth::SignInResult result) {
    // Worker thread: read what the backend says now, act on the main thread.
    std::optional<services::auth::User> user;
    // A success status is not enough: without a current user the task below takes the failure
    // path.
    if (result.succeeded())
      if (auto a = weakAuth.lock()) user = a->CurrentUser();
    poster.Post([self, user = std::move(user), result = std::move(result)] {
      if (!user) {
        // Once per failed sign-in; the backends' reasons hold no token.
        if (result.status == services::auth::SignInResult::Status::Cancelled)
          engine::Log::Info("FacebookHelper: the backend sign-in was cancelled");
        else
          engine::Log::Error("FacebookHelper: the backend sign-in failed: " +
                             (result.error.empty() ? std::string("no user signed in") : result.error));
        if (auto* helper = self.get()) helper->invokeError.store(true, std::memory_order_release);
        return;
      }
      // The effects happen even when the helper's scene has gone; only the
      // announcement is lost then.
      RecordAccount(*user);
      if (auto* cloud = serialization::DatabaseManager::Instance()) cloud->LoadData();
      if (auto* helper = self.get()) helper->invokeLogged.store(true, std::memory_order_release);
    });
  });
}

void FacebookHelper::Update() {
  // The exchange clears the flag before the subscribers run, so one set again during the calls is
  // not wiped. It stands left of the &&, so with no subscribers the outcome is dropped together
  // with its analytics event.
  if (invokeLogged.exchange(false, std::memory_order_acq_rel) && OnFacebookLoginSuccess.HasSubscribers()) {
    SendEvent("facebook_login_success");
    OnFacebookLoginSuccess.Invoke();
  }
  if (invokeError.exchange(false, std::memory_order_acq_rel) && OnFacebookLoginError.HasSubscribers()) {
    SendEvent("facebook_login_error");
    OnFacebookLoginError.Invoke();
  }
}

void FacebookHelper::ShareLinkOnFacebook(const std::string& url,
                                         std::function<void(services::social::ShareResult)> callback) {
  auto sdk = services::social::Social();
  if (!sdk) return;
  // The callback moves into the closure and can outlive this call; it may be empty, and calling an
  // empty std::function would throw.
  sdk->ShareLink(url, "", "", std::nullopt, [callback = std::move(callback)](services::social::ShareResult result) {
    if (callback) callback(std::move(result));
  });
}

}  // namespace kelvash::facebook
