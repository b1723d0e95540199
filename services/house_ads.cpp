/*
 * Shows home-made ads as overlays and reports their events as an ads SDK would. A load posts a
 * delayed task to the worker in Core; Show, on the main thread, fills an OverlayLook, and
 * OpenOverlay turns it into objects with a HouseAdOverlay that runs the countdown. The overlay's
 * callbacks fire on the main thread and only post to the worker, where the ad's events are fired.
 * Core::overlay is shared by all ad kinds and the test suite, so one overlay at a time covers the
 * window.
 */
#include "services/house_ads.h"

#include <cmath>
#include <mutex>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/ui_builder.h"
#include "engine/world.h"
#include "services/dialog_look.h"
#include "services/internal/ads_worker.h"

namespace services::ads {

// What the ads share with their service. The ads keep it weakly and only
// the main thread locks it: a task on the worker never holds it, so the
// worker is never asked to join itself.
struct HouseAdsService::Core {
  HouseAdsOptions options;
  AdsWorker worker;
  // Guards configuration and pauseOnBackground only.
  mutable std::mutex mutex;
  RequestConfiguration configuration;
  bool pauseOnBackground = false;
  engine::Ref<HouseAdOverlay> overlay;  // main thread only

  explicit Core(HouseAdsOptions o) : options(std::move(o)) {}
  // No code here clears overlay when an ad closes, so this relies on the Ref turning false once
  // its object is destroyed.
  bool showing() const { return static_cast<bool>(overlay); }
};

using Core = HouseAdsService::Core;

// ---------------------------------------------------------------------------
// The overlay

void HouseAdOverlay::Awake() { world().input().ClaimBackKey(*gameObject()); }

void HouseAdOverlay::Update() {
  // The scene under the ad never sees the key: closing by back earns what
  // closing by the button would.
  if (world().input().BackKeyDownFor(*gameObject())) return Close();
  // After the countdown the overlay stays up and only waits to be closed.
  if (ended_) return;
  remaining -= world().time().unscaledDeltaTime;
  if (remaining > 0) {
    ShowRemaining();
    return;
  }
  // Set before the callback and checked above, so onCountdownEnd, and with it the reward, comes at
  // most once per overlay.
  ended_ = true;
  if (auto* t = countdownText.get()) {
    t->key = rewarded ? "ad_reward_earned" : "ad_thanks_watching";
    t->text = dialogs::Say(t->key, rewarded ? "Reward earned!" : "Thanks for watching.");
  }
  if (onCountdownEnd) onCountdownEnd();
}

void HouseAdOverlay::ShowRemaining() {
  auto* t = countdownText.get();
  if (!t) return;
  // Rounded up, so 4.2 s left reads 5 and the last fraction of a second reads 1. Zero is not
  // shown, as Update calls this only while remaining is above 0.
  int seconds = static_cast<int>(std::ceil(remaining));
  t->key = rewarded ? "ad_reward_in" : "ad_ends_in";
  t->text = dialogs::Say(t->key, rewarded ? "Reward in :nb" : "Ad ends in :nb", ":nb", std::to_string(seconds));
}

// The back key and the close button both end here. closed_ is set first, so a second call does
// nothing and the OnDestroy that follows Destroy does not report the closing again.
void HouseAdOverlay::Close() {
  if (closed_) return;
  closed_ = true;
  if (onClosed) onClosed();
  world().Destroy(gameObject());
}

void HouseAdOverlay::OnDestroy() {
  // Torn down with its world: the ad counts as closed, like a killed app.
  if (closed_) return;
  closed_ = true;
  if (onClosed) onClosed();
}

namespace {

engine::GameObject* Box(engine::World& w, const char* name, engine::GameObject* parent, float x, float top,
                        float width, float height) {
  return engine::ui::TopRect(w, name, parent, x, top, width, height);
}

engine::Text* Words(engine::GameObject* o, const std::string& key, const std::string& text, float size,
                    engine::Color color, bool bold) {
  return dialogs::AddWords(o, key, text, size, color, bold);
}

// What one kind of ad hands to OpenOverlay. An empty key goes with words that are not looked up
// for translation, as in the test suite; an empty callback is skipped by the overlay.
struct OverlayLook {
  const char* name = kAdOverlayName;
  std::string titleKey, title;
  std::string messageKey, message;
  bool rewarded = false;
  bool countdown = true;
  std::function<void()> onCountdownEnd;
  std::function<void()> onClosed;
};

// Builds the overlay in the current world; main thread.
HouseAdOverlay* OpenOverlay(Core& core, OverlayLook look) {
  auto& w = engine::World::Current();
  const auto style = dialogs::CurrentLook();
  auto* root = w.CreateObject(look.name);
  root->AddComponent<engine::Canvas>([&](engine::Canvas& c) { c.sortingOrder = core.options.sortingOrder; });
  auto* backdrop = w.CreateObject("Backdrop", root);
  backdrop->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
  });
  backdrop->AddComponent<engine::Image>([&](engine::Image& i) { i.color = style.backdrop; });
  // The ad's own card; the backdrop under it takes the taps.
  dialogs::AddShape(Box(w, "Card", root, 360, 310, 660, 560), style, style.card, false);
  Words(Box(w, "Title", root, 360, 360, 620, 90), look.titleKey, look.title, 56, style.accent, true);
  Words(Box(w, "Message", root, 360, 500, 600, 180), look.messageKey, look.message, 38, style.text, false);
  auto* countdown = Words(Box(w, "Countdown", root, 360, 740, 600, 80), "", "", 44, style.accent, true);
  auto* close = Box(w, "CloseButton", root, 640, 40, 96, 96);
  dialogs::AddShape(close, style, style.accent);
  auto* button = close->AddComponent<engine::Button>();
  Words(Box(w, "Label", close, 48, 0, 96, 96), "", "X", 52, style.accentInk, true);

  auto* overlay = root->AddComponent<HouseAdOverlay>([&](HouseAdOverlay& o) {
    o.rewarded = look.rewarded;
    // Without a countdown, remaining starts at 0 and countdownText stays unset, so the first
    // Update sets ended_ and changes no text.
    o.remaining = look.countdown ? core.options.countdownSeconds : 0;
    if (look.countdown) o.countdownText = countdown->RefTo<engine::Text>();
    o.onCountdownEnd = std::move(look.onCountdownEnd);
    o.onClosed = std::move(look.onClosed);
  });
  if (!look.countdown) countdown->gameObject()->SetActive(false);
  button->onClick.Connect(*overlay, [overlay] { overlay->Close(); });
  // A scene change must not take the ad away, since that would count as closing it.
  w.DontDestroyOnLoad(root);
  return overlay;
}

// An ad is refused while another one covers the window.
bool ClaimWindow(Core& core) { return !core.showing(); }

AdError NotReady() { return {1, "The ad has not loaded yet."}; }
AdError Busy() { return {2, "Another ad is being shown."}; }
AdError AlreadyShown() { return {3, "The ad has already been shown."}; }

// ---------------------------------------------------------------------------
// The ads

class HouseInterstitial final : public InterstitialAd, public std::enable_shared_from_this<HouseInterstitial> {
 public:
  HouseInterstitial(std::weak_ptr<Core> core, std::string unit) : core_(std::move(core)), unit_(std::move(unit)) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    core->worker.Post(
        [self = shared_from_this()] {
          // Asked again on the worker, because Destroy may have come during the load delay.
          if (self->destroyed_) return;
          self->loaded_ = true;
          self->OnAdLoaded.Fire();
        },
        core->options.loadDelay);
  }

  void Show() override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    // A refused Show only writes a log line and fires no event. loaded_ is left as it was, so an
    // ad refused because another covers the window can be shown later without a new load.
    if (!loaded_ || !ClaimWindow(*core)) {
      engine::Log::Info("House ads: interstitial " + unit_ + " is not ready to show");
      return;
    }
    loaded_ = false;
    auto self = shared_from_this();
    std::weak_ptr<Core> weak = core;
    OverlayLook look;
    look.titleKey = "ad_title";
    look.title = dialogs::Say(look.titleKey, "Advertisement");
    look.messageKey = "ad_thanks_playing";
    look.message = dialogs::Say(look.messageKey, "Thanks for playing Picture Crossword!");
    // Core is held weakly because the overlay may outlive the service; in that case the ad still
    // closes but OnAdClosed is not fired.
    look.onClosed = [weak, self] {
      if (auto c = weak.lock())
        c->worker.Post([self] {
          if (!self->destroyed_) self->OnAdClosed.Fire();
        });
    };
    core->overlay = OpenOverlay(*core, std::move(look))->RefTo<HouseAdOverlay>();
    // Posted before the main thread can run the overlay's Close, so the opening event is queued
    // ahead of the closing one.
    core->worker.Post([self] {
      if (!self->destroyed_) self->OnAdOpening.Fire();
    });
  }

  bool IsLoaded() const override { return loaded_; }
  // Stops further loads, shows and events. An overlay already up stays until it is closed, and its
  // OnAdClosed is then held back.
  void Destroy() override { destroyed_ = true; }

 private:
  std::weak_ptr<Core> core_;
  std::string unit_;
  // Atomic because the worker sets it when a load ends while the main thread reads and clears it
  // in Show.
  std::atomic<bool> loaded_{false};
  std::atomic<bool> destroyed_{false};
};

// Works like the interstitial, but has no Destroy, reports a refused Show as an event and adds a
// reward at the end of the countdown.
class HouseRewarded final : public RewardedAd, public std::enable_shared_from_this<HouseRewarded> {
 public:
  explicit HouseRewarded(std::weak_ptr<Core> core) : core_(std::move(core)) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core) return;
    core->worker.Post(
        [self = shared_from_this()] {
          self->loaded_ = true;
          self->OnAdLoaded.Fire();
        },
        core->options.loadDelay);
  }

  void Show() override {
    auto core = core_.lock();
    if (!core) return;
    auto self = shared_from_this();
    if (!loaded_ || !ClaimWindow(*core)) {
      // If the ad is loaded, the refusal can only come from the window being taken, hence Busy;
      // otherwise NotReady, even when another ad is up as well.
      AdError error = loaded_ ? Busy() : NotReady();
      core->worker.Post([self, error] { self->OnAdFailedToShow.Fire(error); });
      return;
    }
    loaded_ = false;
    std::weak_ptr<Core> weak = core;
    // Copied now, so the callbacks need not reach into Core's options later.
    Reward reward{core->options.rewardType, core->options.rewardAmount};
    // Both overlay callbacks go through this helper, which drops the event if the service is gone
    // by then.
    auto post = [weak](std::function<void()> fn) {
      if (auto c = weak.lock()) c->worker.Post(std::move(fn));
    };
    OverlayLook look;
    look.titleKey = "ad_rewarded_video";
    look.title = dialogs::Say(look.titleKey, "Rewarded video");
    look.messageKey = "ad_watch_reward";
    look.message = dialogs::Say(look.messageKey, "Watch to the end to earn your reward.");
    look.rewarded = true;
    // Closing early destroys the overlay before this can run, so only OnAdClosed follows. After a
    // full countdown the reward is posted first and the closing event second.
    look.onCountdownEnd = [post, self, reward] { post([self, reward] { self->OnUserEarnedReward.Fire(reward); }); };
    look.onClosed = [post, self] { post([self] { self->OnAdClosed.Fire(); }); };
    core->overlay = OpenOverlay(*core, std::move(look))->RefTo<HouseAdOverlay>();
    core->worker.Post([self] { self->OnAdOpening.Fire(); });
  }

  bool IsLoaded() const override { return loaded_; }

 private:
  std::weak_ptr<Core> core_;
  std::atomic<bool> loaded_{false};
};

// Handed out already loaded by LoadRewardedInterstitialAd and good for one showing. The reward
// goes to the callback given to Show, not to an event.
class HouseRewardedInterstitial final : public RewardedInterstitialAd,
                                        public std::enable_shared_from_this<HouseRewardedInterstitial> {
 public:
  explicit HouseRewardedInterstitial(std::weak_ptr<Core> core) : core_(std::move(core)) {}

  void Show(std::function<void(Reward)> onReward) override {
    auto core = core_.lock();
    if (!core) return;
    auto self = shared_from_this();
    // A Busy refusal leaves shown_ false, so the same ad can be tried again; after a real showing
    // each further try gets AlreadyShown.
    if (shown_ || !ClaimWindow(*core)) {
      AdError error = shown_ ? AlreadyShown() : Busy();
      core->worker.Post([self, error] { self->OnAdFailedToPresentFullScreenContent.Fire(error); });
      return;
    }
    shown_ = true;
    std::weak_ptr<Core> weak = core;
    Reward reward{core->options.rewardType, core->options.rewardAmount};
    auto post = [weak](std::function<void()> fn) {
      if (auto c = weak.lock()) c->worker.Post(std::move(fn));
    };
    OverlayLook look;
    look.titleKey = "ad_rewarded";
    look.title = dialogs::Say(look.titleKey, "Rewarded ad");
    look.messageKey = "ad_watch_double";
    look.message = dialogs::Say(look.messageKey, "Watch to the end to double your coins.");
    look.rewarded = true;
    // onReward is moved into the overlay's callback and copied into the worker task, so it runs on
    // the worker thread and may be empty.
    look.onCountdownEnd = [post, reward, onReward = std::move(onReward)] {
      post([reward, onReward] {
        if (onReward) onReward(reward);
      });
    };
    look.onClosed = [post, self] { post([self] { self->OnAdDidDismissFullScreenContent.Fire(); }); };
    core->overlay = OpenOverlay(*core, std::move(look))->RefTo<HouseAdOverlay>();
    core->worker.Post([self] { self->OnAdDidPresentFullScreenContent.Fire(); });
  }

 private:
  std::weak_ptr<Core> core_;
  bool shown_ = false;  // main thread only
};

}  // namespace

// ---------------------------------------------------------------------------
// The service

HouseAdsService::HouseAdsService(MainThreadExecutor executor, HouseAdsOptions options)
    : AdsService(std::move(executor)), core_(std::make_shared<Core>(std::move(options))) {}

HouseAdsService::~HouseAdsService() = default;

void HouseAdsService::SetiOSAppPauseOnBackground(bool pause) {
  std::lock_guard lock(core_->mutex);
  core_->pauseOnBackground = pause;
}

void HouseAdsService::SetRequestConfiguration(const RequestConfiguration& configuration) {
  std::lock_guard lock(core_->mutex);
  core_->configuration = configuration;
}

RequestConfiguration HouseAdsService::requestConfiguration() const {
  std::lock_guard lock(core_->mutex);
  return core_->configuration;
}

void HouseAdsService::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  // Posted without the load delay, so the answer comes from the worker but does not wait for
  // loadDelay.
  core_->worker.Post([onComplete = std::move(onComplete)] {
    if (onComplete) onComplete(InitializationStatus{{{"HouseAds", AdapterState::Ready}}});
  });
}

std::shared_ptr<InterstitialAd> HouseAdsService::CreateInterstitialAd(const std::string& adUnitId) {
  return std::make_shared<HouseInterstitial>(core_, adUnitId);
}

// The unit id is ignored, so all rewarded ads behave alike; only the interstitial keeps its id,
// for its log line.
std::shared_ptr<RewardedAd> HouseAdsService::CreateRewardedAd(const std::string&) {
  return std::make_shared<HouseRewarded>(core_);
}

void HouseAdsService::LoadRewardedInterstitialAd(const std::string&, const AdRequest&,
                                                 RewardedInterstitialLoadCallback onLoaded) {
  // The task must not own Core: if it held the last reference, Core and its worker would be
  // destroyed on the worker's own thread.
  std::weak_ptr<Core> weak = core_;
  core_->worker.Post(
      [weak, onLoaded = std::move(onLoaded)] {
        if (onLoaded) onLoaded(std::make_shared<HouseRewardedInterstitial>(weak), std::nullopt);
      },
      core_->options.loadDelay);
}

void HouseAdsService::OpenMediationTestSuite() {
  // Unlike the ads, a refusal here leaves no trace. The suite sets neither callback, so closing it
  // fires no event, but while open it keeps ads from showing.
  if (core_->showing()) return;
  OverlayLook look;
  look.name = kMediationSuiteName;
  // A developers' tool, in the words of the ads SDK it stands in for.
  look.title = "Mediation test suite";
  look.message = "HouseAds adapter: ready";
  look.countdown = false;
  core_->overlay = OpenOverlay(*core_, std::move(look))->RefTo<HouseAdOverlay>();
}

void HouseAdsService::WaitIdle() { core_->worker.WaitIdle(); }
size_t HouseAdsService::pending() const { return core_->worker.pending(); }
bool HouseAdsService::showing() const { return core_->showing(); }

}  // namespace services::ads
