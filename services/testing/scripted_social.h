#pragma once
// Test double of the social network's SDK. Initialisation works or not, the
// login dialog logs the scripted account in, is cancelled or fails, the share
// and friend-finder dialogs answer what the test sets (or the friend finder
// throws); every callback is posted to the main thread of the world given at
// construction, so it runs in a later frame, as with the real SDK, at once
// or when the test releases it. Every call is recorded. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/main_thread.h"
#include "services/social.h"

namespace services::social {

class ScriptedSocial final : public SocialSdk {
 public:
  enum class Login { Succeed, Cancel, Fail };

  explicit ScriptedSocial(engine::MainThreadQueue::Poster poster);

  // --- script (read when a call is made) ---
  bool initSucceeds = true;
  Login login = Login::Succeed;
  // Who a successful login logs in.
  AccessToken account{"scripted-access-token", "scripted-fb-user"};
  ShareResult shareResult;
  // The friend finder's answer (nothing: no result object).
  std::optional<FriendFinderResult> friendFinderResult = FriendFinderResult{{}, false, "{\"sent\":1}"};
  // When not empty, opening the friend finder throws SocialError with it.
  std::string friendFinderThrows;
  // While holding, callbacks wait for Release().
  bool hold = false;
  // Posts the held callbacks, in the order they were made; how many.
  size_t Release();
  size_t held() const { return held_.size(); }

  // Logs an account in (or out) at once, without the dialog.
  void SetLoggedIn(std::optional<AccessToken> token) { token_ = std::move(token); }
  // Covers or uncovers the game, as the SDK's own screens do.
  void HideGame(bool shown);

  // --- record ---
  // One line per call: "Init", "ActivateApp", "LogInWithReadPermissions public_profile,email",
  // "ShareLink <url>|<title>|<description>|<photo or ->", "AppRequestFriendFinder".
  std::vector<std::string> calls;

  // --- the SDK ---
  bool IsInitialized() const override { return initialized_; }
  void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
  void ActivateApp() override;
  void LogInWithReadPermissions(std::vector<std::string> permissions,
                                std::function<void(LoginResult)> callback) override;
  bool IsLoggedIn() const override { return token_.has_value(); }
  std::optional<AccessToken> CurrentAccessToken() const override { return token_; }
  void ShareLink(std::string contentUrl, std::string title, std::string description,
                 std::optional<std::string> photoUrl, std::function<void(ShareResult)> callback) override;
  void AppRequestFriendFinder(std::function<void(std::optional<FriendFinderResult>)> callback) override;

 private:
  void Deliver(std::function<void()> fn);

  engine::MainThreadQueue::Poster poster_;
  // Callbacks that touch the double check it is still there when they run.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  bool initialized_ = false;
  std::optional<AccessToken> token_;
  std::function<void(bool)> onHide_;
  std::vector<std::function<void()>> held_;
};

}  // namespace services::social
