#pragma once
// The mobile ads service as the game uses it: one request configuration and
// one initialisation per process, three kinds of full-screen ad (interstitial,
// rewarded video, rewarded interstitial) with load, show and their events, and
// the mediation test suite for developers.
//
// Threads: the calls below are made on the main thread. Events and
// completions arrive on a worker thread of the service, as with the phone
// SDKs, so whoever touches the game from them hands the work over first with
// the service's executor (ExecuteInUpdate), which runs it on the main thread
// at the start of a later frame.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/main_thread.h"

namespace services::ads {

enum class AdKind { Interstitial, RewardedVideo, RewardedInterstitial };
const char* AdKindName(AdKind kind);

struct AdError {
  int code = 0;
  std::string message;
};

// What a rewarded ad says it grants: the service's own reward type and amount.
struct Reward {
  std::string type;
  double amount = 0;
};

// Targeting of one ad request.
struct AdRequest {
  std::vector<std::string> keywords;
};

enum class TagForChildDirectedTreatment { Unspecified = -1, False = 0, True = 1 };

struct RequestConfiguration {
  TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
  std::vector<std::string> testDeviceIds;
};

enum class AdapterState { NotReady, Ready };
// Reported when initialisation ends: the state of each mediation adapter.
struct InitializationStatus {
  std::map<std::string, AdapterState> adapters;
};

// A list of handlers that may be subscribed to and fired from any thread.
// Handlers run on the firing thread, outside the list's lock, in the order
// they subscribed; one subscribed while a fire is under way waits for the next.
template <class... Args>
class AdEvent {
 public:
  AdEvent() = default;
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;

  void Subscribe(std::function<void(Args...)> fn) {
    auto held = std::make_shared<const std::function<void(Args...)>>(std::move(fn));
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(held));
  }
  void Fire(const Args&... args) const {
    std::vector<std::shared_ptr<const std::function<void(Args...)>>> now;
    {
      std::lock_guard lock(mutex_);
      now = handlers_;
    }
    for (auto& h : now)
      if (*h) (*h)(args...);
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const std::function<void(Args...)>>> handlers_;
};

// The service's hand-off to the main thread. Copyable and safe from any
// thread; work posted after the app's queue has gone is dropped unrun.
class MainThreadExecutor {
 public:
  MainThreadExecutor() = default;
  explicit MainThreadExecutor(engine::MainThreadQueue::Poster poster) : poster_(std::move(poster)) {}
  // Runs `fn` on the main thread at the start of a later frame; false (and
  // `fn` dropped) when the queue is gone.
  bool ExecuteInUpdate(std::function<void()> fn) const { return poster_.Post(std::move(fn)); }
  bool alive() const { return static_cast<bool>(poster_); }

 private:
  engine::MainThreadQueue::Poster poster_;
};

// One interstitial ad unit: an object that loads, shows and reloads.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  // Shows the ad if it has loaded; what happens otherwise is the service's affair.
  virtual void Show() = 0;
  virtual bool IsLoaded() const = 0;
  // Frees the ad; no event fires for it afterwards.
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<AdError> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
};

// One rewarded video ad unit.
class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual bool IsLoaded() const = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<AdError> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<AdError> OnAdFailedToShow;
  AdEvent<Reward> OnUserEarnedReward;
  AdEvent<> OnAdClosed;
};

// A loaded rewarded interstitial: delivered by a successful load, shown once.
class RewardedInterstitialAd {
 public:
  virtual ~RewardedInterstitialAd() = default;
  // `onReward` is called (on the service's thread) when the ad grants its reward.
  virtual void Show(std::function<void(Reward)> onReward) = 0;

  AdEvent<> OnAdDidPresentFullScreenContent;
  AdEvent<> OnAdDidDismissFullScreenContent;
  AdEvent<AdError> OnAdFailedToPresentFullScreenContent;
};

// Either the loaded ad or the error.
using RewardedInterstitialLoadCallback =
    std::function<void(std::shared_ptr<RewardedInterstitialAd> ad, std::optional<AdError> error)>;

class AdsService {
 public:
  explicit AdsService(MainThreadExecutor executor) : executor_(std::move(executor)) {}
  virtual ~AdsService() = default;
  AdsService(const AdsService&) = delete;
  AdsService& operator=(const AdsService&) = delete;

  // Whether full-screen ads pause the app on iOS; kept, meaningless elsewhere.
  virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
  virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
  // `onComplete` is called once, on the service's thread, when initialisation ends.
  virtual void Initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;

  virtual std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
  virtual void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                          RewardedInterstitialLoadCallback onLoaded) = 0;

  virtual void OpenMediationTestSuite() = 0;

  const MainThreadExecutor& executor() const { return executor_; }
  // Any thread: see MainThreadExecutor.
  bool ExecuteInUpdate(std::function<void()> fn) const { return executor_.ExecuteInUpdate(std::move(fn)); }

 private:
  MainThreadExecutor executor_;
};

// The process-wide service the game talks to. Main thread. Until one is set,
// the first call installs the house-ads service, bound to the current world's
// main-thread queue (and again once that world has gone).
std::shared_ptr<AdsService> Ads();
void SetAds(std::shared_ptr<AdsService> service);

}  // namespace services::ads
