#pragma once
// Connects the player's social account to the backend: initialises the
// social SDK, runs its login dialog, signs in to the backend with the access
// token, records the backend account in the save and starts a read of the
// cloud save, then tells the screens in a later frame.
//
// The backend's sign-in completes on a worker thread; its effects (account
// fields, the cloud read, the flag) are handed to the main thread in that
// order, so the live save record is only touched there. Lives with its scene.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "engine/callback_list.h"
#include "kelvash/core/singleton.h"
#include "services/social.h"

namespace kelvash::facebook {

class FacebookHelper : public core::Singleton<FacebookHelper> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.facebook.FacebookHelper";

  // Set when a sign-in has succeeded and its effects are done / when a login
  // or sign-in has failed; the next update clears them and tells listeners.
  std::atomic<bool> invokeLogged{false};
  std::atomic<bool> invokeError{false};

  engine::CallbackList<FacebookHelper> OnFacebookLoginSuccess;
  engine::CallbackList<FacebookHelper> OnFacebookLoginError;
  engine::CallbackList<FacebookHelper> OnFacebookInitSuccess;  // never called

  void Awake() override;
  void Update() override;

  // Opens the login dialog; the outcome comes later as a success or an error.
  void Login();
  // Opens the share dialog for `url`; `callback` gets its result unchanged.
  void ShareLinkOnFacebook(const std::string& url, std::function<void(services::social::ShareResult)> callback);

 private:
  void InitCallback();
  void AuthCallback();
  void SignIn(const std::string& accessToken);
};

}  // namespace kelvash::facebook
