/*
 * Loads and shows three kinds of ad, writes their status to the labels and pays out rewards. Awake
 * fetches the service that Start then initialises, and its completion starts the three loads. A
 * closed interstitial or rewarded video loads itself again, while a rewarded interstitial is
 * loaded again when a show finds none. Service handlers reach the manager through OnMain. Each
 * rewarded show notes the scene-load count, by which Grant chooses between raising the event and
 * paying into the save.
 */
#include "kelvash/ads/ads_manager.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "engine/graphics.h"
#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace kelvash::ads {

namespace sdk = services::ads;

const std::vector<std::string>& AdKeywords() {
  static const std::vector<std::string> keywords{"words",   "word",      "game",       "puzzle game",
                                                 "puzzles", "crossword", "word search"};
  return keywords;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int TruncateRewardAmount(double amount) {
  // The service's number is outside data: a cast of NaN or of a value past
  // int's range would be undefined, so those are pinned down here.
  if (std::isnan(amount)) return 0;
  double whole = std::trunc(amount);
  // The limits of a 32-bit int are exact as doubles, so 3e9 and infinity both end here as INT_MAX.
  if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(whole);
}

// Gives the shortest text that reads back as the same number, whatever the locale: 10.0 becomes
// "10" and 2.5 stays "2.5".
std::string RewardAmountText(double amount) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

void AdsManager::Awake() {
  // The manager must outlive its scene to count scene loads and to receive rewards that arrive
  // after a change of scene.
  world().DontDestroyOnLoad(gameObject());
  world().sceneLoaded.Connect(*this, [this](const std::string&) { OnSceneLoaded(); });
  AdStats = ads::AdStats{};
  sdk_ = sdk::Ads();
}

void AdsManager::Start() {
  sdk_->SetiOSAppPauseOnBackground(true);
  std::vector<std::string> testDevices{"SIMULATOR"};
  if (gameSettings) testDevices.insert(testDevices.end(), gameSettings->testDevices.begin(), gameSettings->testDevices.end());
  sdk_->SetRequestConfiguration(
      {sdk::TagForChildDirectedTreatment::Unspecified, std::move(testDevices)});
  auto executor = sdk_->executor();
  // Handlers capture this reference instead of `this`, as they may run after the manager has gone.
  auto self = RefTo<AdsManager>();
  // Whatever the status says: the loads start after any completion.
  sdk_->Initialize([executor, self](const sdk::InitializationStatus&) {
    OnMain(executor, self, [](AdsManager& m) {
      m.RequestAndLoadRewardedAd();
      m.RequestAndLoadInterstitialAd();
      m.RequestAndLoadRewardedInterstitialAd();
    });
  });
}

sdk::AdRequest AdsManager::CreateAdRequest() const { return {AdKeywords()}; }

// The member pointer picks which unit id to read; without settings the id is empty.
std::string AdsManager::UnitId(std::string setting::GameSettings::*field) const {
  return gameSettings ? (*gameSettings).*field : std::string();
}

// Writes the labels found at the last scene load, skipping those since destroyed, then tells the
// listeners even if there was no label. The stored statuses are not changed, so text written only
// through here is lost at the next scene load.
void AdsManager::WriteLabels(std::string_view text) {
  std::string written(text);
  for (auto& ref : statusLabels)
    if (auto* label = ref.get())
      if (auto* holder = label->GetTextHolder()) holder->text = written;
  statusShown.Invoke(written);
}

void AdsManager::SetVideoStatus(std::string_view text) {
  rewardVideoStatus = std::string(text);
  WriteLabels(text);
}

void AdsManager::SetInterStatus(std::string_view text) {
  rewardInterStatus = std::string(text);
  WriteLabels(text);
}

void AdsManager::OnSceneLoaded() {
  // From here on, a reward asked for before this load no longer matches the count in Grant.
  ++sceneLoads_;
  statusLabels.clear();
  for (auto* label : world().FindObjectsOfType<AdsLoadingLabel>(true))
    statusLabels.push_back(label->RefTo<AdsLoadingLabel>());
  // Both statuses go to the same labels, so the rewarded interstitial's is the one left showing;
  // listeners receive both, in this order.
  WriteLabels(rewardVideoStatus);
  WriteLabels(rewardInterStatus);
}

// Pays a reward by where it was asked for. With askedIn 3 and the count still 3, the asking scene
// is there and the event is raised; if a load has made it 4, the coins go straight into the save.
void AdsManager::Grant(const RewardTypeResponse& reward, int askedIn) {
  if (askedIn == sceneLoads_) {
    if (RewardAdWatched) RewardAdWatched->Raise(reward);
    return;
  }
  // The panel or button that would pay went with its scene; the player sat
  // through the ad all the same.
  auto* saves = serialization::SaveManager::Instance();
  auto save = saves ? saves->GetSavedData() : nullptr;
  // With no save, or an amount of zero or less, nothing is paid or written.
  if (!save || reward.amount <= 0) return;
  serialization::AddCoins(*save, reward.amount);
  static_cast<void>(saves->SaveGame(true));  // a failure is logged by the store; the coins stay in the record
}

// --- interstitial ---

void AdsManager::RequestAndLoadInterstitialAd() {
  std::string unit = UnitId(&setting::GameSettings::androidInterstitial);
  if (interstitialAd) interstitialAd->Destroy();
  interstitialAd = sdk_->CreateInterstitialAd(unit);
  auto executor = sdk_->executor();
  auto self = RefTo<AdsManager>();
  auto nothing = [executor, self] { OnMain(executor, self, [](AdsManager&) {}); };
  interstitialAd->OnAdLoaded.Subscribe(nothing);
  interstitialAd->OnAdFailedToLoad.Subscribe([nothing](const sdk::AdError&) { nothing(); });
  interstitialAd->OnAdOpening.Subscribe(nothing);
  // The ad holds its handlers, so a strong pointer captured in one would keep the ad alive for
  // good.
  std::weak_ptr<sdk::InterstitialAd> ad = interstitialAd;
  interstitialAd->OnAdClosed.Subscribe([executor, self, ad] {
    OnMain(executor, self, [ad](AdsManager& m) {
      // The same ad object is loaded again, keeping its handlers; if it has been replaced and
      // freed, nothing happens.
      if (auto closed = ad.lock()) closed->LoadAd(m.CreateAdRequest());
    });
  });
  interstitialAd->LoadAd(CreateAdRequest());
}

// True says only that Show was called on the current ad object. False means there was none and a
// load has been started for a later try.
bool AdsManager::ShowIntertitial() {
  if (interstitialAd) {
    interstitialAd->Show();
    return true;
  }
  if (auto* analytics = firebase::AnalyticsManager::Instance()) analytics->LogEvent("ad_inter_impression_failed");
  RequestAndLoadInterstitialAd();
  return false;
}

void AdsManager::DestroyInterstitialAd() {
  if (interstitialAd) interstitialAd->Destroy();
}

// --- rewarded video ---

void AdsManager::RequestAndLoadRewardedAd() {
  SetVideoStatus(status::kLoading);
  rewardedAd = sdk_->CreateRewardedAd(UnitId(&setting::GameSettings::androidRewarded));
  auto executor = sdk_->executor();
  auto self = RefTo<AdsManager>();
  rewardedAd->OnAdLoaded.Subscribe(
      [executor, self] { OnMain(executor, self, [](AdsManager& m) { m.SetVideoStatus(status::kVideoReady); }); });
  rewardedAd->OnAdFailedToLoad.Subscribe([executor, self](const sdk::AdError&) {
    OnMain(executor, self, [](AdsManager& m) { m.SetVideoStatus(status::kVideoFailedToLoad); });
  });
  rewardedAd->OnAdOpening.Subscribe([executor, self] { OnMain(executor, self, [](AdsManager&) {}); });
  rewardedAd->OnAdFailedToShow.Subscribe([executor, self](const sdk::AdError&) {
    OnMain(executor, self, [](AdsManager& m) {
      // The stored and the shown text differ: the labels get one now, and the next scene load
      // writes the other.
      m.rewardVideoStatus = std::string(status::kVideoFailedToShowStored);
      m.WriteLabels(status::kVideoFailedToShowShown);
    });
  });
  // The service's own reward type and amount are not used: the response
  // handed to the show request is what the video grants.
  rewardedAd->OnUserEarnedReward.Subscribe([executor, self](const sdk::Reward&) {
    // Both members are read when the reward arrives, so they are those of the latest
    // ShowRewardVideo.
    OnMain(executor, self, [](AdsManager& m) { m.Grant(m.currentReward, m.videoAskedIn_); });
  });
  std::weak_ptr<sdk::RewardedAd> ad = rewardedAd;
  rewardedAd->OnAdClosed.Subscribe([executor, self, ad] {
    OnMain(executor, self, [ad](AdsManager& m) {
      if (auto closed = ad.lock()) closed->LoadAd(m.CreateAdRequest());
    });
  });
  rewardedAd->LoadAd(CreateAdRequest());
}

void AdsManager::ShowRewardVideo(RewardTypeResponse reward) {
  if (rewardedAd) {
    // Reward and scene count must be in place before Show, because the reward handler reads them
    // from the manager.
    currentReward = std::move(reward);
    videoAskedIn_ = sceneLoads_;
    rewardedAd->Show();
    return;
  }
  // The request is dropped: nothing is granted for it once the video loads.
  WriteLabels(status::kNotReady);
  RequestAndLoadRewardedAd();
}

// --- rewarded interstitial ---

void AdsManager::RequestAndLoadRewardedInterstitialAd() {
  std::string unit = UnitId(&setting::GameSettings::androidRewardedInterstitial);
  SetInterStatus(status::kLoading);
  auto executor = sdk_->executor();
  auto self = RefTo<AdsManager>();
  // Sharing the reference lets the load callback store the ad on the service's thread without
  // touching the manager, which may be gone.
  auto kept = rewardedInterstitialAd;
  sdk_->LoadRewardedInterstitialAd(
      unit, CreateAdRequest(),
      [executor, self, kept](std::shared_ptr<sdk::RewardedInterstitialAd> ad, std::optional<sdk::AdError> error) {
        if (error || !ad) {
          OnMain(executor, self, [](AdsManager& m) { m.SetInterStatus(status::kInterFailedToLoad); });
          return;
        }
        // Here, on the service's thread: the reference is kept at once.
        kept->store(ad);
        OnMain(executor, self, [](AdsManager& m) { m.SetInterStatus(status::kInterReady); });
        // The ad's own handlers hold it and the reference weakly: the kept
        // ad holds its handlers.
        std::weak_ptr<sdk::RewardedInterstitialAd> weakAd = ad;
        std::weak_ptr<AtomicReference<sdk::RewardedInterstitialAd>> weakKept = kept;
        // Names the ad to be cleared, so that a newer one stored in the meantime stays.
        auto forget = [weakAd, weakKept] {
          auto gone = weakAd.lock();
          auto reference = weakKept.lock();
          if (gone && reference) reference->clear_if(gone);
        };
        ad->OnAdDidPresentFullScreenContent.Subscribe([] {});
        ad->OnAdDidDismissFullScreenContent.Subscribe([executor, self, forget] {
          OnMain(executor, self, [](AdsManager&) {});
          forget();
        });
        ad->OnAdFailedToPresentFullScreenContent.Subscribe([executor, self, forget](const sdk::AdError&) {
          OnMain(executor, self, [](AdsManager& m) { m.SetInterStatus(status::kInterFailedToPresent); });
          forget();
        });
      });
}

void AdsManager::ShowRewardedInterstitialAd() {
  // Counts every request, even one that finds no ad; the watched count rises only when a reward is
  // earned.
  AdStats.rewardedInterAsked++;
  // This strong pointer keeps the ad alive through Show even if a handler clears the reference on
  // another thread.
  auto ad = rewardedInterstitialAd->load();
  if (!ad) {
    SetInterStatus(status::kNotReady);
    RequestAndLoadRewardedInterstitialAd();
    return;
  }
  auto executor = sdk_->executor();
  auto self = RefTo<AdsManager>();
  // Captured for this show alone, unlike the video's count, which a later request overwrites.
  const int askedIn = sceneLoads_;
  ad->Show([executor, self, askedIn](const sdk::Reward& reward) {
    // Copied out because the main-thread job may run after the service's reward object is gone.
    double amount = reward.amount;
    OnMain(executor, self, [amount, askedIn](AdsManager& m) {
      m.AdStats.rewardedInterWatched++;
      m.Grant(RewardTypeResponse(AdType::RewardedInterstitial, RewardType::EndGameDoubleCoins,
                                 TruncateRewardAmount(amount), ""),
              askedIn);
      // Shows the service's amount unrounded: 2.9 grants 2 coins but reads "+2.9 coins". It is not
      // stored, so the next status replaces it.
      m.WriteLabels("+" + RewardAmountText(amount) + " coins");
    });
  });
}

}  // namespace kelvash::ads
