#pragma once
// The social network's SDK as the game uses it: initialisation, app
// activation, the login dialog with read permissions, the current access
// token, the link-share dialog and the friend-finder dialog.
//
// Threads: every call is made on the main thread, and every callback runs
// later on the main thread (the SDK hands its results to the main loop),
// never inside the call.
//
// The access token's text is a secret: it never goes to the log, the
// analytics or the save.
//
// The game reaches the SDK through Social(); the program installs it with
// SetSocial at start-up. With none installed the SDK is not available
// (Social() is null) and the game skips what needs it.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace services::social {

struct AccessToken {
  std::string tokenString;  // secret
  std::string userId;       // the social network's id of the player
};

// What the login dialog ended with. The game looks only at IsLoggedIn()
// afterwards; the fields are there for the SDK's own diagnostics.
struct LoginResult {
  std::string error;
  bool cancelled = false;
  std::string rawResult;  // never holds the token
};

struct ShareResult {
  std::string error;
  bool cancelled = false;
  std::string postId;
  std::string rawResult;
};

struct FriendFinderResult {
  std::string error;
  bool cancelled = false;
  std::string rawResult;
};

// What the SDK throws when a dialog cannot be opened at all.
class SocialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SocialSdk {
 public:
  virtual ~SocialSdk() = default;

  virtual bool IsInitialized() const = 0;
  // `onInitComplete` runs once when initialisation ends, whether or not it
  // worked (ask IsInitialized()). `onHideUnity` is told whether the game is
  // shown each time the SDK covers or uncovers it.
  virtual void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) = 0;
  // Reports that the app has been opened.
  virtual void ActivateApp() = 0;

  virtual void LogInWithReadPermissions(std::vector<std::string> permissions,
                                        std::function<void(LoginResult)> callback) = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual std::optional<AccessToken> CurrentAccessToken() const = 0;

  virtual void ShareLink(std::string contentUrl, std::string title, std::string description,
                         std::optional<std::string> photoUrl, std::function<void(ShareResult)> callback) = 0;

  // Opens the friend finder; `callback` gets its result, or nothing when the
  // SDK has no result object to give. Throws SocialError when the dialog
  // cannot be opened.
  virtual void AppRequestFriendFinder(std::function<void(std::optional<FriendFinderResult>)> callback) = 0;
};

// The process-wide SDK; null when not available. Main thread.
std::shared_ptr<SocialSdk> Social();
// Installs `sdk` (nullptr: not available).
void SetSocial(std::shared_ptr<SocialSdk> sdk);

}  // namespace services::social
