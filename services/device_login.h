#pragma once
// The social network's SDK on a desktop, through its device-login flow (the
// one made for desktops and TVs): the game asks for a code, shows it with an
// address in a small dialog over the window, the player enters the code on
// another device, and the client polls until it gets the access token, or
// the code expires, or the player refuses. The dialog has the game's look
// and speaks the player's language (services/dialog_look.h).
//
// Calls are made on the main thread; callbacks run later on the main thread.
// The requests run on worker threads of this client. The access token lives
// in memory only: the player logs in again in the next session.
//
// Objects, for the driver: "DeviceLoginDialog" (the root, dimming the
// window), "DeviceLoginTitle", "DeviceLoginAddress", "DeviceLoginCode",
// "DeviceLoginStatus", "DeviceLoginOpen" (opens the address in the browser),
// "DeviceLoginCancel".
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/main_thread.h"
#include "engine/object.h"
#include "services/online_config.h"
#include "services/internal/online_http.h"
#include "services/social.h"

namespace engine {
class Text;
}

namespace services::online {

class DeviceLoginDialog;

class DeviceLoginSocial final : public social::SocialSdk {
 public:
  static constexpr const char* kDialogName = "DeviceLoginDialog";

  struct Options {
    // Polls never come closer than this, whatever the server asks.
    std::chrono::milliseconds minPollInterval{1000};
    // Consecutive failed polls (no answer, 5xx) before the login gives up.
    int maxFailedPolls = 3;
  };

  explicit DeviceLoginSocial(OnlineConfig config);
  DeviceLoginSocial(OnlineConfig config, Options options);
  // Stops the polls and waits for their threads; nothing is called back.
  ~DeviceLoginSocial() override;
  DeviceLoginSocial(const DeviceLoginSocial&) = delete;
  DeviceLoginSocial& operator=(const DeviceLoginSocial&) = delete;

  bool IsInitialized() const override;
  void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
  void ActivateApp() override;
  void LogInWithReadPermissions(std::vector<std::string> permissions,
                                std::function<void(social::LoginResult)> callback) override;
  bool IsLoggedIn() const override;
  std::optional<social::AccessToken> CurrentAccessToken() const override;
  // Opens the network's share page for `contentUrl` in the browser.
  void ShareLink(std::string contentUrl, std::string title, std::string description,
                 std::optional<std::string> photoUrl, std::function<void(social::ShareResult)> callback) override;
  // The device flow has no friend finder: the result says so in its error.
  void AppRequestFriendFinder(std::function<void(std::optional<social::FriendFinderResult>)> callback) override;

  std::size_t inFlight() const { return workers_.inFlight(); }

  // One login in progress: the dialog, the callbacks waiting for it, and
  // the flag that stops its polls. Shared with the worker and the dialog.
  struct Attempt;
  // The access token, shared with the attempts so that a late answer finds it alive.
  struct TokenSlot {
    std::mutex mutex;
    std::optional<social::AccessToken> token;
  };

 private:
  void Poll(const std::shared_ptr<Attempt>& attempt, std::string scope, const std::atomic<bool>& stop);

  const OnlineConfig config_;
  const Options options_;
  bool initialized_ = false;
  std::shared_ptr<TokenSlot> slot_ = std::make_shared<TokenSlot>();
  std::shared_ptr<Attempt> current_;  // main thread
  WorkerThreads workers_;
};

// The dialog's own component.
class DeviceLoginDialog : public engine::Component {
 public:
  std::shared_ptr<DeviceLoginSocial::Attempt> attempt;
  engine::Text* address = nullptr;
  engine::Text* code = nullptr;
  engine::Text* status = nullptr;
  std::string verificationUri;

  void ShowCode(const std::string& userCode, const std::string& uri);
  void ShowStatus(const std::string& text);
  // The player gave up: the login ends as cancelled.
  void Cancel();
  void OpenAddress();
  void OnDestroy() override;
};

}  // namespace services::online
