/*
 * Runs the house ad service against an engine world that the tests step by hand. The service
 * raises events off the main thread; the handlers post them through the executor, and they reach
 * the log when the world steps. Tests therefore wait for the service to go idle, step, and only
 * then read the log. The parameterised test takes each kind of ad from load through countdown to
 * close, while the rest cover refusals, the load delay, initialisation and the overlay itself.
 */
#include "services/house_ads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"

namespace {

using services::ads::AdKind;
using services::ads::HouseAdsOptions;
using services::ads::HouseAdsService;
using services::ads::MainThreadExecutor;
using Strings = std::vector<std::string>;

constexpr float kFrame = 1.0f / 60;

// Every event handler notes its thread and hands the event to the main
// thread, as the game does; the log is read there.
class HouseAdsTest : public ::testing::Test {
 protected:
  HouseAdsOptions Options() {
    // The numbers are picked for the tests: no delay lets WaitIdle finish a load at once, a two
    // second countdown lies between the 1.5 and 2.5 second cases, and the fractional 2.9 would
    // expose an amount cut to a whole number.
    HouseAdsOptions o;
    o.loadDelay = std::chrono::milliseconds(0);
    o.countdownSeconds = 2;
    o.rewardAmount = 2.9;
    return o;
  }

  // The returned handler holds a copy of the text but a plain pointer to the fixture, so it must
  // not run after the fixture is gone.
  std::function<void()> Note(std::string what) {
    return [this, what] {
      {
        // The lock covers this check alone and is released before the executor is called.
        std::lock_guard lock(mutex);
        if (std::this_thread::get_id() == mainThread) onMainThread.push_back(what);
      }
      executor.ExecuteInUpdate([this, what] { events.push_back(what); });
    };
  }

  // Rounds to whole frames and always adds one more: 0.5 s gives 30 steps plus 1, and 0 gives
  // exactly one. Waiting before each step means that whatever the worker has posted by then is run
  // in that step.
  void Frames(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) {
      service->WaitIdle();
      world.Step(kFrame);
    }
    service->WaitIdle();
    world.Step(kFrame);
  }

  // Looks the overlay up afresh on each call, and null doubles as the sign that no ad is open.
  engine::GameObject* CloseButton() {
    auto* overlay = world.FindObject(services::ads::kAdOverlayName);
    return overlay ? overlay->FindChild("CloseButton") : nullptr;
  }

  // Has no null check, so call it only while an ad is on screen.
  std::string CountdownText() {
    auto* overlay = world.FindObject(services::ads::kAdOverlayName);
    return overlay->FindChild("Countdown")->GetComponent<engine::Text>()->text;
  }

  engine::World world;
  // The order of these members matters: the executor needs the world's poster, and the service
  // needs the executor.
  MainThreadExecutor executor{world.mainThread().poster()};
  std::unique_ptr<HouseAdsService> service = std::make_unique<HouseAdsService>(executor, Options());
  std::thread::id mainThread = std::this_thread::get_id();
  std::mutex mutex;
  Strings onMainThread;  // events that arrived on the main thread: none should
  Strings events;
};

struct WatchCase {
  AdKind kind;
  // Must be at least 0.5, because the test has already spent half a second when it subtracts that
  // from this value.
  float closeAfter;  // seconds of the countdown the player sits through
  Strings expected;
  bool byBackKey = false;  // closed with the back key rather than the button
};

// A scene's own back-key handler, under the ad.
class BackReader : public engine::Component {
 public:
  int seen = 0;
  // Adds one for each frame in which the key reaches the scene, so zero means the ad kept it.
  void Update() override { seen += world().input().backKeyDown(); }
};

class HouseAdsWatchTest : public HouseAdsTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(HouseAdsWatchTest, TheRewardComesWithTheEndOfTheCountdownOnly) {
  const auto& c = GetParam();
  // Each kind has its own type, so one of these is filled per case. They outlive the first switch
  // because the ad is shown in the second.
  std::shared_ptr<services::ads::InterstitialAd> interstitial;
  std::shared_ptr<services::ads::RewardedAd> video;
  std::shared_ptr<services::ads::RewardedInterstitialAd> rewardedInter;
  // Guards rewardedInter, which the load callback writes on the worker and the test reads when it
  // shows the ad.
  std::mutex loadedMutex;
  switch (c.kind) {
    case AdKind::Interstitial:
      interstitial = service->CreateInterstitialAd("unit");
      interstitial->OnAdLoaded.Subscribe(Note("loaded"));
      interstitial->OnAdOpening.Subscribe(Note("opening"));
      interstitial->OnAdClosed.Subscribe(Note("closed"));
      interstitial->LoadAd({});
      break;
    case AdKind::RewardedVideo:
      video = service->CreateRewardedAd("unit");
      video->OnAdLoaded.Subscribe(Note("loaded"));
      video->OnAdOpening.Subscribe(Note("opening"));
      video->OnUserEarnedReward.Subscribe([this](const services::ads::Reward& r) {
        Note("reward " + r.type + " " + std::to_string(r.amount))();
      });
      video->OnAdClosed.Subscribe(Note("closed"));
      video->LoadAd({});
      break;
    case AdKind::RewardedInterstitial:
      // This kind hands over its ad only in the callback, so the handlers are subscribed there and
      // "loaded" is noted by hand. The callback refers to locals of the test; the wait in
      // Frames(0) lets it finish while they exist.
      service->LoadRewardedInterstitialAd("unit", {}, [&](auto ad, auto error) {
        std::lock_guard lock(loadedMutex);
        if (error || !ad) return;
        rewardedInter = ad;
        ad->OnAdDidPresentFullScreenContent.Subscribe(Note("opening"));
        ad->OnAdDidDismissFullScreenContent.Subscribe(Note("closed"));
        Note("loaded")();
      });
      break;
  }
  Frames(0);
  // Stops here if the load failed, since Show below would otherwise go through an empty pointer
  // for the rewarded interstitial.
  ASSERT_EQ(events, Strings{"loaded"});
  EXPECT_EQ(CloseButton(), nullptr);

  switch (c.kind) {
    case AdKind::Interstitial: interstitial->Show(); break;
    case AdKind::RewardedVideo: video->Show(); break;
    case AdKind::RewardedInterstitial: {
      std::lock_guard lock(loadedMutex);
      rewardedInter->Show([this](services::ads::Reward r) { Note("reward " + r.type + " " + std::to_string(r.amount))(); });
      break;
    }
  }
  // No frame has run since Show, so the overlay must open inside the call.
  EXPECT_TRUE(service->showing());
  ASSERT_NE(CloseButton(), nullptr);
  Frames(0.5f);
  // About 0.52 s of the 2 s has passed. The label still says 2 with some 1.48 s left, so the
  // remaining time is rounded up.
  EXPECT_EQ(CountdownText(), c.kind == AdKind::Interstitial ? "Ad ends in 2" : "Reward in 2");
  Frames(c.closeAfter - 0.5f);
  // Added just before the ad is closed, so it is alive in the very step that handles the back key.
  auto* scene = world.CreateObject("SceneBackHandler")->AddComponent<BackReader>();
  if (c.byBackKey) {
    // The first BeginFrame opens the frame that holds the press. The second ends it, so the extra
    // step in Frames(0) does not hand the same press to the scene once the ad is gone.
    world.input().BeginFrame();
    world.input().KeyDown(engine::Key::Back);
    service->WaitIdle();
    world.Step(kFrame);
    world.input().BeginFrame();
  } else {
    // The player taps the close button.
    world.Tap(CloseButton());
  }
  Frames(0);
  EXPECT_EQ(scene->seen, 0) << "the back key belongs to the ad";
  EXPECT_EQ(events, c.expected);
  EXPECT_EQ(CloseButton(), nullptr);
  EXPECT_FALSE(service->showing());
  EXPECT_TRUE(onMainThread.empty());
}

// With a two second countdown, 2.5 s earns the reward and 1.5 s does not, whether the ad is closed
// by button or key. An interstitial never gives one, even after its full countdown.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HouseAdsWatchTest,
    ::testing::Values(
        WatchCase{AdKind::RewardedVideo, 2.5f, {"loaded", "opening", "reward coins 2.900000", "closed"}},
        WatchCase{AdKind::RewardedVideo, 1.5f, {"loaded", "opening", "closed"}},
        WatchCase{AdKind::RewardedInterstitial, 2.5f, {"loaded", "opening", "reward coins 2.900000", "closed"}},
        WatchCase{AdKind::RewardedInterstitial, 1.5f, {"loaded", "opening", "closed"}},
        WatchCase{AdKind::Interstitial, 2.5f, {"loaded", "opening", "closed"}},
        WatchCase{AdKind::RewardedVideo, 2.5f, {"loaded", "opening", "reward coins 2.900000", "closed"}, true},
        WatchCase{AdKind::RewardedVideo, 1.5f, {"loaded", "opening", "closed"}, true},
        WatchCase{AdKind::RewardedInterstitial, 1.5f, {"loaded", "opening", "closed"}, true},
        WatchCase{AdKind::Interstitial, 1.0f, {"loaded", "opening", "closed"}, true}));

TEST_F(HouseAdsTest, AdsThatCannotShowSayWhyAndOpenNothing) {
  auto video = service->CreateRewardedAd("unit");
  std::vector<std::string> errors;
  video->OnAdFailedToShow.Subscribe([this, &errors](const services::ads::AdError& e) {
    // The message is copied into the posted task, so the list is touched only when the world
    // steps.
    executor.ExecuteInUpdate([&errors, e] { errors.push_back(e.message); });
  });
  video->Show();  // not loaded
  auto interstitial = service->CreateInterstitialAd("unit");
  interstitial->Show();  // not loaded: nothing at all
  Frames(0);
  EXPECT_EQ(CloseButton(), nullptr);
  EXPECT_EQ(errors, Strings{"The ad has not loaded yet."});

  // One ad at a time: a second one is refused while the first covers the window.
  video->LoadAd({});
  interstitial->LoadAd({});
  Frames(0);
  interstitial->Show();
  video->Show();
  Frames(0);
  EXPECT_EQ(errors, (Strings{"The ad has not loaded yet.", "Another ad is being shown."}));
  // A refusal must not use up the loaded ad: the same video is shown below without another load.
  EXPECT_TRUE(video->IsLoaded());
  world.Tap(CloseButton());
  Frames(0);
  video->Show();
  Frames(0);
  EXPECT_TRUE(service->showing());
  EXPECT_FALSE(video->IsLoaded());  // shown once; it loads again on request
}

TEST_F(HouseAdsTest, ALoadWaitsOutItsDelay) {
  HouseAdsOptions o = Options();
  o.loadDelay = std::chrono::milliseconds(250);
  // Replaces the fixture's service, whose options have no delay.
  service = std::make_unique<HouseAdsService>(executor, o);
  auto video = service->CreateRewardedAd("unit");
  video->OnAdLoaded.Subscribe(Note("loaded"));
  // Read before the request, so the measured span covers the whole delay.
  auto asked = std::chrono::steady_clock::now();
  video->LoadAd({});
  // Steps without WaitIdle on purpose, to look at the ad while its load is still pending.
  world.Step(kFrame);
  EXPECT_FALSE(video->IsLoaded());
  service->WaitIdle();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(250));
  // The ad counts as loaded as soon as the worker is done, while its event needs one more step to
  // reach the log.
  EXPECT_TRUE(video->IsLoaded());
  world.Step(kFrame);
  EXPECT_EQ(events, Strings{"loaded"});
}

TEST_F(HouseAdsTest, InitialisationCompletesOnTheWorkerAndTheSuiteOpensAnOverlay) {
  service->SetRequestConfiguration({services::ads::TagForChildDirectedTreatment::Unspecified, {"SIMULATOR"}});
  service->Initialize([this](const services::ads::InitializationStatus& s) {
    Note("initialised " + std::to_string(s.adapters.size()))();
  });
  Frames(0);
  EXPECT_EQ(events, Strings{"initialised 1"});
  EXPECT_TRUE(onMainThread.empty());
  EXPECT_EQ(service->requestConfiguration().testDeviceIds, Strings{"SIMULATOR"});

  service->OpenMediationTestSuite();
  // Looked up without a step in between, so the suite must open inside the call.
  auto* suite = world.FindObject(services::ads::kMediationSuiteName);
  ASSERT_NE(suite, nullptr);
  world.Tap(suite->FindChild("CloseButton"));
  Frames(0);
  EXPECT_EQ(world.FindObject(services::ads::kMediationSuiteName), nullptr);
}

TEST_F(HouseAdsTest, TheOverlayCoversTheWindowAboveEveryCanvas) {
  auto video = service->CreateRewardedAd("unit");
  video->LoadAd({});
  Frames(0);
  video->Show();
  auto* overlay = world.FindObject(services::ads::kAdOverlayName);
  ASSERT_NE(overlay, nullptr);
  EXPECT_GE(overlay->GetComponent<engine::Canvas>()->sortingOrder, 30000);
  auto* backdrop = overlay->FindChild("Backdrop");
  ASSERT_NE(backdrop, nullptr);
  // The backdrop has to catch taps, or they would fall through to the scene under the ad.
  EXPECT_TRUE(backdrop->GetComponent<engine::Image>()->raycastTarget);
  // It survives a scene change under it.
  world.RegisterScene("Game", [](engine::World&) {});
  world.LoadSceneNow("Game");
  Frames(0);
  EXPECT_NE(world.FindObject(services::ads::kAdOverlayName), nullptr);
}

}  // namespace
