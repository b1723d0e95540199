/*
 * Plays scripted ad outcomes and records the calls made. The service owns one State with the
 * script, the record, the held callbacks and the worker; the ads reach it through weak pointers,
 * so once the service is gone their loads and shows do nothing. A load or show reads its script
 * when called, then either posts its events to the worker or parks a callback that ReleaseLoads or
 * FinishShows posts later. The tasks capture the ad itself, which keeps it alive until its events
 * have fired.
 */
#include "services/testing/scripted_ads.h"

#include <atomic>
#include <map>

#include "services/internal/ads_worker.h"

namespace services::ads {

// Shared with the ads, which keep it weakly and lock it only on the calling
// (main) thread; a task on the worker never holds it.
struct ScriptedAds::State {
  mutable std::mutex mutex;
  std::map<AdKind, Load> loads;
  std::map<AdKind, Show> shows;
  double rewardAmount = 1;
  bool holdInitialization = false;
  std::function<void(const InitializationStatus&)> heldInitialization;
  // A held callback owns its ad, but the ad refers back to this State only weakly, so parked
  // callbacks form no ownership cycle.
  std::vector<std::function<void(bool)>> heldLoads;
  std::vector<std::function<void(bool)>> heldShows;
  std::vector<std::string> calls;
  std::vector<AdRequest> requests;
  std::optional<RequestConfiguration> configuration;
  std::optional<bool> pauseOnBackground;
  AdsWorker worker;  // last, so it stops before the rest goes

  void Record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  void RecordRequest(std::string call, const AdRequest& request) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    requests.push_back(request);
  }
  // A kind without a script succeeds, and in ShowOf it completes, so a test scripts only what
  // should differ. The lock is released on return, which lets StartLoad take it again for the held
  // list.
  Load LoadOf(AdKind kind) {
    std::lock_guard lock(mutex);
    auto it = loads.find(kind);
    return it == loads.end() ? Load::Succeed : it->second;
  }
  Show ShowOf(AdKind kind) {
    std::lock_guard lock(mutex);
    auto it = shows.find(kind);
    return it == shows.end() ? Show::Complete : it->second;
  }
  Reward CurrentReward() {
    std::lock_guard lock(mutex);
    return {"coins", rewardAmount};
  }
  // Runs `deliver(true/false)` on the worker now, or keeps it for ReleaseLoads.
  void StartLoad(AdKind kind, std::function<void(bool)> deliver) {
    switch (LoadOf(kind)) {
      case Load::Succeed: worker.Post([deliver] { deliver(true); }); break;
      case Load::Fail: worker.Post([deliver] { deliver(false); }); break;
      case Load::Hold: {
        std::lock_guard lock(mutex);
        heldLoads.push_back(std::move(deliver));
        break;
      }
    }
  }
  void HoldShow(std::function<void(bool)> finish) {
    std::lock_guard lock(mutex);
    heldShows.push_back(std::move(finish));
  }
};

using State = ScriptedAds::State;

namespace {

AdError NoFill() { return {3, "No fill."}; }
AdError NotReady() { return {1, "The ad has not loaded yet."}; }
AdError ShowFailed() { return {4, "The ad failed to show."}; }

class ScriptedInterstitial final : public InterstitialAd, public std::enable_shared_from_this<ScriptedInterstitial> {
 public:
  // Weak, so an ad the game still keeps does not hold the service's State and its worker alive.
  explicit ScriptedInterstitial(std::weak_ptr<State> state) : state_(std::move(state)) {}

  void LoadAd(const AdRequest& request) override {
    auto state = state_.lock();
    if (!state) return;
    state->RecordRequest("LoadAd interstitial", request);
    state->StartLoad(AdKind::Interstitial, [self = shared_from_this()](bool ok) {
      // Tested when the task runs, not when it is posted, so a Destroy made while a load is queued
      // or held still silences its event.
      if (self->destroyed_) return;
      // Set before the event fires, so a handler that asks IsLoaded or calls Show sees the new
      // state. A failed load also clears an earlier success.
      self->loaded_ = ok;
      if (ok)
        self->OnAdLoaded.Fire();
      else
        self->OnAdFailedToLoad.Fire(NoFill());
    });
  }

  void Show() override {
    auto state = state_.lock();
    if (!state) return;
    state->Record("Show interstitial");
    auto outcome = state->ShowOf(AdKind::Interstitial);
    // Unlike the rewarded kinds, no failure event is fired here. The return comes before loaded_
    // is cleared, so after a scripted failure the same ad can still be shown once the script
    // changes.
    if (destroyed_ || !loaded_ || outcome == ScriptedAds::Show::Fail) return;  // it simply does not appear
    // One load allows one show; the next Show needs another LoadAd.
    loaded_ = false;
    auto self = shared_from_this();
    auto close = [self] {
      if (!self->destroyed_) self->OnAdClosed.Fire();
    };
    state->worker.Post([self] {
      if (!self->destroyed_) self->OnAdOpening.Fire();
    });
    // The opening event is already posted in both cases and only the closing one is held. The flag
    // from FinishShows is ignored since there is no reward, and CloseEarly behaves like Complete
    // for the same reason.
    if (outcome == ScriptedAds::Show::Hold)
      state->HoldShow([close](bool) { close(); });
    else
      state->worker.Post(close);
  }

  bool IsLoaded() const override { return loaded_; }
  void Destroy() override {
    if (auto state = state_.lock()) state->Record("Destroy interstitial");
    destroyed_ = true;
  }

 private:
  std::weak_ptr<State> state_;
  // Atomic because the load task sets it on the worker while Show and IsLoaded read it on the
  // calling thread.
  std::atomic<bool> loaded_{false};
  std::atomic<bool> destroyed_{false};
};

class ScriptedRewarded final : public RewardedAd, public std::enable_shared_from_this<ScriptedRewarded> {
 public:
  explicit ScriptedRewarded(std::weak_ptr<State> state) : state_(std::move(state)) {}

  void LoadAd(const AdRequest& request) override {
    auto state = state_.lock();
    if (!state) return;
    state->RecordRequest("LoadAd rewarded video", request);
    state->StartLoad(AdKind::RewardedVideo, [self = shared_from_this()](bool ok) {
      self->loaded_ = ok;
      if (ok)
        self->OnAdLoaded.Fire();
      else
        self->OnAdFailedToLoad.Fire(NoFill());
    });
  }

  void Show() override {
    auto state = state_.lock();
    if (!state) return;
    state->Record("Show rewarded video");
    auto self = shared_from_this();
    auto outcome = state->ShowOf(AdKind::RewardedVideo);
    if (!loaded_ || outcome == ScriptedAds::Show::Fail) {
      // A loaded ad scripted to fail reports code 4, one that was not loaded reports code 1. The
      // error is chosen here, so a load that ends before the task runs does not change it.
      AdError error = loaded_ ? ShowFailed() : NotReady();
      state->worker.Post([self, error] { self->OnAdFailedToShow.Fire(error); });
      return;
    }
    loaded_ = false;
    // Taken at Show, so a held show pays what was set then: with 2.9 at Show and 5 set before
    // FinishShows, the reward is 2.9.
    Reward reward = state->CurrentReward();
    // The reward, if earned, fires before the closing event, so a handler for the close can
    // already tell whether the user was paid.
    auto finish = [self, reward](bool earned) {
      if (earned) self->OnUserEarnedReward.Fire(reward);
      self->OnAdClosed.Fire();
    };
    state->worker.Post([self] { self->OnAdOpening.Fire(); });
    // A held show leaves the choice to FinishShows(earned). Otherwise Complete passes true and
    // CloseEarly passes false, which closes the ad without a reward.
    if (outcome == ScriptedAds::Show::Hold)
      state->HoldShow(finish);
    else
      state->worker.Post([finish, outcome] { finish(outcome == ScriptedAds::Show::Complete); });
  }

  bool IsLoaded() const override { return loaded_; }

 private:
  std::weak_ptr<State> state_;
  std::atomic<bool> loaded_{false};
};

// Has no load of its own: the service creates it only when a load succeeds, so it starts ready and
// can be shown once.
class ScriptedRewardedInterstitial final : public RewardedInterstitialAd,
                                           public std::enable_shared_from_this<ScriptedRewardedInterstitial> {
 public:
  explicit ScriptedRewardedInterstitial(std::weak_ptr<State> state) : state_(std::move(state)) {}

  void Show(std::function<void(Reward)> onReward) override {
    auto state = state_.lock();
    if (!state) return;
    state->Record("Show rewarded interstitial");
    auto self = shared_from_this();
    auto outcome = state->ShowOf(AdKind::RewardedInterstitial);
    // The exchange comes first, so it runs whatever the script says. A Show scripted to fail uses
    // the ad up too, and a second Show fails even if the script now says Complete.
    if (shown_.exchange(true) || outcome == ScriptedAds::Show::Fail) {
      state->worker.Post([self] { self->OnAdFailedToPresentFullScreenContent.Fire(ShowFailed()); });
      return;
    }
    Reward reward = state->CurrentReward();
    auto finish = [self, reward, onReward = std::move(onReward)](bool earned) {
      // onReward may be empty; the ad then still reports its dismissal.
      if (earned && onReward) onReward(reward);
      self->OnAdDidDismissFullScreenContent.Fire();
    };
    state->worker.Post([self] { self->OnAdDidPresentFullScreenContent.Fire(); });
    if (outcome == ScriptedAds::Show::Hold)
      state->HoldShow(finish);
    else
      state->worker.Post([finish, outcome] { finish(outcome == ScriptedAds::Show::Complete); });
  }

 private:
  std::weak_ptr<State> state_;
  std::atomic<bool> shown_{false};
};

}  // namespace

ScriptedAds::ScriptedAds(MainThreadExecutor executor)
    : AdsService(std::move(executor)), state_(std::make_shared<State>()) {}

ScriptedAds::~ScriptedAds() = default;

void ScriptedAds::SetLoad(AdKind kind, Load outcome) {
  std::lock_guard lock(state_->mutex);
  state_->loads[kind] = outcome;
}

void ScriptedAds::SetShow(AdKind kind, Show outcome) {
  std::lock_guard lock(state_->mutex);
  state_->shows[kind] = outcome;
}

void ScriptedAds::SetRewardAmount(double amount) {
  std::lock_guard lock(state_->mutex);
  state_->rewardAmount = amount;
}

void ScriptedAds::HoldInitialization(bool hold) {
  std::lock_guard lock(state_->mutex);
  state_->holdInitialization = hold;
}

// Takes the held callback out under the lock, so a second call finds nothing to complete. The hold
// setting itself stays on, and a later Initialize waits again.
void ScriptedAds::CompleteInitialization() {
  std::function<void(const InitializationStatus&)> held;
  {
    std::lock_guard lock(state_->mutex);
    held = std::move(state_->heldInitialization);
    state_->heldInitialization = nullptr;
  }
  if (held) state_->worker.Post([held] { held(InitializationStatus{{{"Scripted", AdapterState::Ready}}}); });
}

void ScriptedAds::ReleaseLoads(bool succeed) {
  std::vector<std::function<void(bool)>> held;
  {
    std::lock_guard lock(state_->mutex);
    // The swap empties the list under the lock and the posting happens outside it. A load held
    // after this point, for instance one asked for by a handler of a released load, waits for the
    // next ReleaseLoads.
    held.swap(state_->heldLoads);
  }
  for (auto& deliver : held) state_->worker.Post([deliver, succeed] { deliver(succeed); });
}

void ScriptedAds::FinishShows(bool earned) {
  std::vector<std::function<void(bool)>> held;
  {
    std::lock_guard lock(state_->mutex);
    held.swap(state_->heldShows);
  }
  for (auto& finish : held) state_->worker.Post([finish, earned] { finish(earned); });
}

// Covers only what was posted to the worker. Held loads, shows and initialization are not there,
// so neither this nor pending() takes them into account.
void ScriptedAds::Settle() { state_->worker.WaitIdle(); }
size_t ScriptedAds::pending() const { return state_->worker.pending(); }

std::vector<std::string> ScriptedAds::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::vector<AdRequest> ScriptedAds::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::optional<RequestConfiguration> ScriptedAds::configuration() const {
  std::lock_guard lock(state_->mutex);
  return state_->configuration;
}

std::optional<bool> ScriptedAds::pauseOnBackground() const {
  std::lock_guard lock(state_->mutex);
  return state_->pauseOnBackground;
}

// Clears the record alone; the script, the last configuration and the held callbacks stay.
void ScriptedAds::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
  state_->requests.clear();
}

void ScriptedAds::SetiOSAppPauseOnBackground(bool pause) {
  std::lock_guard lock(state_->mutex);
  // Pushed directly because Record would lock the same non-recursive mutex again and hang.
  state_->calls.push_back(std::string("SetiOSAppPauseOnBackground ") + (pause ? "true" : "false"));
  state_->pauseOnBackground = pause;
}

void ScriptedAds::SetRequestConfiguration(const RequestConfiguration& configuration) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back("SetRequestConfiguration");
  state_->configuration = configuration;
}

void ScriptedAds::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  {
    std::lock_guard lock(state_->mutex);
    state_->calls.push_back("Initialize");
    // Read at the time of the call: switching the hold off later does not release a callback
    // already kept, only CompleteInitialization does.
    if (state_->holdInitialization) {
      state_->heldInitialization = std::move(onComplete);
      return;
    }
  }
  state_->worker.Post([onComplete = std::move(onComplete)] {
    if (onComplete) onComplete(InitializationStatus{{{"Scripted", AdapterState::Ready}}});
  });
}

std::shared_ptr<InterstitialAd> ScriptedAds::CreateInterstitialAd(const std::string& adUnitId) {
  // The unit id goes into the record only. Outcomes are scripted per kind, so two ads with
  // different ids follow the same script.
  state_->Record("CreateInterstitialAd " + adUnitId);
  return std::make_shared<ScriptedInterstitial>(state_);
}

std::shared_ptr<RewardedAd> ScriptedAds::CreateRewardedAd(const std::string& adUnitId) {
  state_->Record("CreateRewardedAd " + adUnitId);
  return std::make_shared<ScriptedRewarded>(state_);
}

void ScriptedAds::LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                             RewardedInterstitialLoadCallback onLoaded) {
  state_->RecordRequest("LoadRewardedInterstitialAd " + adUnitId, request);
  // Weak, because this callback may sit in State's own held list, where a shared pointer would
  // keep State alive through itself.
  std::weak_ptr<State> weak = state_;
  state_->StartLoad(AdKind::RewardedInterstitial, [weak, onLoaded = std::move(onLoaded)](bool ok) {
    if (!onLoaded) return;
    // The callback gets either an ad and no error, or no ad and an error, never both.
    if (ok)
      onLoaded(std::make_shared<ScriptedRewardedInterstitial>(weak), std::nullopt);
    else
      onLoaded(nullptr, NoFill());
  });
}

void ScriptedAds::OpenMediationTestSuite() { state_->Record("OpenMediationTestSuite"); }

}  // namespace services::ads
