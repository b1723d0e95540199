#pragma once
// The ads service of the desktop build, with no network and no account: our
// own "house ads". An ad loads after a short delay and shows as a full-screen
// overlay in the window, with a countdown and a close button. A rewarded kind
// grants its reward when the countdown ends; one closed before that grants
// nothing. Like the phone SDKs, every event arrives on the service's worker
// thread.
//
// The overlay is an interface tree the service creates in the current world
// when an ad shows (main thread), on a canvas above everything else, in the
// game's look and language (services/dialog_look.h):
//   AdOverlay                 (canvas; survives scene changes while shown)
//     Backdrop                (takes every tap that misses the button)
//     Card                    (the rounded card under the texts)
//     Title, Message, Countdown
//     CloseButton/Label
// The mediation test suite opens the same way, as "MediationTestSuite".
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "services/ads.h"

namespace engine {
class Text;
}

namespace services::ads {

struct HouseAdsOptions {
  // Real time from a load request to its loaded event.
  std::chrono::milliseconds loadDelay{1500};
  // Unscaled game seconds the countdown runs.
  float countdownSeconds = 5;
  // What a rewarded ad says it grants.
  double rewardAmount = 5;
  std::string rewardType = "coins";
  int sortingOrder = 30000;
};

inline constexpr const char* kAdOverlayName = "AdOverlay";
inline constexpr const char* kMediationSuiteName = "MediationTestSuite";

// The overlay's own component, on its root. Main thread. While it is up the
// back key is its own: it closes the ad as the close button does.
class HouseAdOverlay : public engine::Component {
 public:
  bool rewarded = false;
  float remaining = 0;  // seconds left on the countdown
  engine::Ref<engine::Text> countdownText;
  std::function<void()> onCountdownEnd;
  std::function<void()> onClosed;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  // The close button: ends the ad, whether or not the countdown has ended.
  void Close();
  bool countdownEnded() const { return ended_; }

 private:
  void ShowRemaining();
  bool ended_ = false;
  bool closed_ = false;
};

class HouseAdsService final : public AdsService {
 public:
  explicit HouseAdsService(MainThreadExecutor executor, HouseAdsOptions options = {});
  // Drops events not yet delivered.
  ~HouseAdsService() override;

  void SetiOSAppPauseOnBackground(bool pause) override;
  void SetRequestConfiguration(const RequestConfiguration& configuration) override;
  void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
  void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                  RewardedInterstitialLoadCallback onLoaded) override;
  void OpenMediationTestSuite() override;

  // Blocks until every event asked for so far has been delivered (loads wait
  // out their delay). Headless runs call it before each frame, so the same
  // commands bring the same frames.
  void WaitIdle();
  // Events not delivered yet.
  size_t pending() const;
  // An ad overlay is up.
  bool showing() const;
  RequestConfiguration requestConfiguration() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace services::ads
