#pragma once
// The game's side of the ads service: initialises it once per process, keeps
// one ad of each kind loaded or loading, shows them on request and announces
// an earned reward on RewardAdWatched; whoever listens to that channel pays.
// A reward earned after the scene that asked for it has gone (an ad stays up
// across scene changes) has no one left to pay it: the manager adds its
// coins to the save itself. The status of the two rewarded kinds shows on
// every AdsLoadingLabel of the loaded scenes.
//
// Main thread. The service's events arrive on its own thread and are handed
// over with its executor, except the reference to a loaded rewarded
// interstitial, which its callbacks set and clear where they run.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/callback_list.h"
#include "engine/ref.h"
#include "kelvash/ads/internal/ad_stats.h"
#include "kelvash/ads/ads_loading_label.h"
#include "kelvash/ads/internal/atomic_reference.h"
#include "kelvash/core/reward_type_response.h"
#include "kelvash/core/game_events.h"
#include "kelvash/core/singleton.h"
#include "kelvash/setting/game_settings.h"
#include "services/ads.h"

namespace kelvash::ads {

// The labels' texts, as they appear.
namespace status {
inline constexpr std::string_view kLoading = "Loading Ad";
inline constexpr std::string_view kVideoReady = "Ad ready.";
inline constexpr std::string_view kVideoFailedToLoad = "Failed to load. ";
inline constexpr std::string_view kVideoFailedToShowStored = "Failed to show.";
inline constexpr std::string_view kVideoFailedToShowShown = "Ad failed to show.";
inline constexpr std::string_view kNotReady = "Ad not ready yet.";
inline constexpr std::string_view kInterReady = "Ad ready";
inline constexpr std::string_view kInterFailedToLoad = "Failed to load";
inline constexpr std::string_view kInterFailedToPresent = "Ad failed to present";
}  // namespace status

// Every ad request carries these, in this order.
const std::vector<std::string>& AdKeywords();
// The service's reward amount as a whole number of coins: truncated toward
// zero, NaN as 0, and held to the range of int.
int TruncateRewardAmount(double amount);
// The amount as the labels show it: the shortest text that reads back as
// the same number ("2.9", "5").
std::string RewardAmountText(double amount);

class AdsManager : public core::Singleton<AdsManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.ads.AdsManager";

  // Authored.
  std::shared_ptr<core::RewardTypeResponseGameEvent> RewardAdWatched;
  RewardTypeResponse currentReward;
  std::shared_ptr<services::ads::InterstitialAd> interstitialAd;
  // Shared with the service's callbacks, which may outlive the manager.
  std::shared_ptr<AtomicReference<services::ads::RewardedInterstitialAd>> rewardedInterstitialAd =
      std::make_shared<AtomicReference<services::ads::RewardedInterstitialAd>>();
  std::shared_ptr<services::ads::RewardedAd> rewardedAd;
  std::shared_ptr<const setting::GameSettings> gameSettings;  // authored
  std::vector<engine::Ref<AdsLoadingLabel>> statusLabels;
  std::string rewardInterStatus;  // first value authored
  std::string rewardVideoStatus;  // first value authored
  ads::AdStats AdStats;

  // Called with each text just written into the labels (tests and tools
  // follow the statuses through it).
  engine::CallbackList<AdsManager, const std::string&> statusShown;

  void Awake() override;
  void Start() override;

  bool ShowIntertitial();
  void ShowRewardVideo(RewardTypeResponse reward);
  void ShowRewardedInterstitialAd();
  void RequestAndLoadInterstitialAd();
  void RequestAndLoadRewardedAd();
  void RequestAndLoadRewardedInterstitialAd();
  void DestroyInterstitialAd();

  // The scene-loaded step: finds the labels and shows both statuses on them.
  void OnSceneLoaded();

 private:
  services::ads::AdRequest CreateAdRequest() const;
  void SetVideoStatus(std::string_view text);
  void SetInterStatus(std::string_view text);
  void WriteLabels(std::string_view text);
  std::string UnitId(std::string setting::GameSettings::*field) const;
  // Announces `reward` to the scene that asked for it in `askedIn` (a count
  // of scene loads), or pays it into the save when that scene has gone.
  void Grant(const RewardTypeResponse& reward, int askedIn);
  // Hands `step` to the main thread through the service's executor; it runs
  // only if the manager is still there.
  template <class Fn>
  static void OnMain(const services::ads::MainThreadExecutor& executor, engine::Ref<AdsManager> self, Fn step) {
    executor.ExecuteInUpdate([self, step]() mutable {
      if (auto* manager = self.get()) step(*manager);
    });
  }

  std::shared_ptr<services::ads::AdsService> sdk_;
  int sceneLoads_ = 0;   // scenes loaded so far; names the scene of a request
  int videoAskedIn_ = 0; // the scene that handed currentReward over
};

}  // namespace kelvash::ads
