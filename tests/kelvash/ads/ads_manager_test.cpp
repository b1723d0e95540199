/*
 * Drives the ads manager in a small engine world against a scripted ad service and checks what
 * comes out: service calls, status texts, rewards and analytics events. A test first scripts how
 * loads and shows end, then makes a request on the manager; the service queues its outcomes for
 * the world's main thread, and pumping frames delivers them. The fixture holds the shared state
 * and collects results in lists that the tests compare in exact order. Settings and start-up
 * scripts have to be in place before the manager is first created or pumped, because start-up
 * already loads ads.
 */
#include "kelvash/ads/ads_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/world.h"
#include "kelvash/ads/mediation_tester.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"
#include "services/testing/scripted_ads.h"
#include "support/ads_flow.h"

namespace {

using kelvash::ads::AdsLoadingLabel;
using kelvash::ads::AdsManager;
using kelvash::ads::AdType;
using kelvash::ads::RewardType;
using kelvash::ads::RewardTypeResponse;
using services::ads::AdKind;
using services::ads::ScriptedAds;
using Load = ScriptedAds::Load;
using Show = ScriptedAds::Show;
using Strings = std::vector<std::string>;

// The usual video request. Its amount of 15 differs from the other amounts used here, so a mix-up
// with the service's own amount or a later request would show.
const RewardTypeResponse kFreeCoins(AdType::RewardedVideo, RewardType::AddFreeCoins, 15, "");

// Compares field by field, so a reward passes only if its ad type, reward type, amount and coords
// all match.
bool SameResponse(const RewardTypeResponse& a, const RewardTypeResponse& b) {
  return a.adType == b.adType && a.rewardType == b.rewardType && a.amount == b.amount && a.coords == b.coords;
}

// Replaces the global ad and analytics services for one test and creates the manager on demand.
// Tests reach the manager through Manager(), Pump() or Ready(), which share one cached instance.
class AdsManagerTest : public ::testing::Test {
 protected:
  // Runs before any manager exists, so the manager finds the scripted services from its first
  // frame.
  void SetUp() override {
    services::SetAnalytics(analytics);
    services::ads::SetAds(ads);
    auto s = std::make_shared<kelvash::setting::GameSettings>();
    test::SetAdUnits(*s);
    // A distinct value that would turn up in the recorded calls if the iOS unit were picked
    // instead of the Android one.
    s->iosInterstitial = "ios-unit-never-used";
    settings = s;
    rewards->Register([this](RewardTypeResponse r) { raised.push_back(r); });
  }
  // Unregisters the services while the fixture's members, the world included, are still alive.
  void TearDown() override {
    services::ads::SetAds(nullptr);
    services::SetAnalytics(nullptr);
  }

  // The manager as the first scene authors it; its start runs with the first frame.
  AdsManager* Manager() {
    // Created on first use, so a test can still replace the settings beforehand; the pointer to
    // them is handed over here and later changes to the fixture's member don't reach the manager.
    if (!manager_) {
      manager_ = world.CreateObject("AdsManager")->AddComponent<AdsManager>([this](AdsManager& m) {
        m.RewardAdWatched = rewards;
        m.gameSettings = settings;
        // Recognisable starting texts: a test that still finds "inter: authored" at the end knows
        // that no status was stored for that kind.
        m.rewardVideoStatus = "video: authored";
        m.rewardInterStatus = "inter: authored";
      });
      // Records one entry for each status shown, however many labels exist: with three labels, two
      // statuses still give two entries.
      manager_->statusShown.Connect([this](const std::string& text) { shown.push_back(text); });
    }
    return manager_;
  }

  // Frames until the service has delivered everything and the main thread
  // has run what it handed over.
  void Pump() {
    // Makes sure the manager exists, so a test may pump without creating it first.
    Manager();
    test::SettleAds(world, *ads, 20);
  }

  // Start-up with every load delivered; what the labels saw is forgotten.
  AdsManager* Ready() {
    // Scripted outcomes set before this call also apply to the start-up loads. Afterwards the
    // recorded texts and calls hold only what the test itself causes.
    Pump();
    shown.clear();
    ads->ClearCalls();
    return manager_;
  }

  // The text component goes on before the label that writes to it. The object is deactivated last,
  // which lets a test check that hidden labels are collected too.
  AdsLoadingLabel* AddLabel(const std::string& name, AdType type, bool active = true) {
    auto* o = world.CreateObject(name);
    o->AddComponent<engine::Text>();
    auto* label = o->AddComponent<AdsLoadingLabel>([type](AdsLoadingLabel& l) { l.adType = type; });
    o->SetActive(active);
    return label;
  }
  static std::string TextOf(AdsLoadingLabel* label) { return label->GetTextHolder()->text; }

  // Declared before the ad service, whose executor is built from this world's main-thread poster;
  // members are destroyed in reverse, so the world also outlives the fixture's hold on the
  // service.
  engine::World world;
  // Callbacks go through the world's main thread, so they take effect only when a frame is
  // stepped, not when the service delivers them.
  std::shared_ptr<ScriptedAds> ads =
      std::make_shared<ScriptedAds>(services::ads::MainThreadExecutor(world.mainThread().poster()));
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  // Const once shared; a test that needs other settings copies them, edits the copy and swaps the
  // pointer before the manager is created.
  std::shared_ptr<const kelvash::setting::GameSettings> settings;
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> rewards =
      std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
  // Rewards in the order they were raised; an empty list means that nothing was granted.
  std::vector<RewardTypeResponse> raised;
  Strings shown;

 private:
  // Owned by the world. It isn't reset when a test destroys the manager's object, so it must not
  // be dereferenced after that.
  AdsManager* manager_ = nullptr;
};

// --- start-up ---------------------------------------------------------------

struct TestDevicesCase {
  Strings authored;
  Strings expected;
};

class AdsStartUpTest : public AdsManagerTest, public ::testing::WithParamInterface<TestDevicesCase> {};

TEST_P(AdsStartUpTest, ConfiguresInitialisesAndThenLoadsOneAdOfEachKind) {
  // The shared settings are const, so the device list is changed on a copy, before Pump() creates
  // the manager that receives it.
  auto s = std::make_shared<kelvash::setting::GameSettings>(*settings);
  s->testDevices = GetParam().authored;
  settings = s;
  Pump();

  ASSERT_TRUE(ads->pauseOnBackground().has_value());
  EXPECT_TRUE(*ads->pauseOnBackground());
  ASSERT_TRUE(ads->configuration().has_value());
  EXPECT_EQ(ads->configuration()->tagForChildDirectedTreatment,
            services::ads::TagForChildDirectedTreatment::Unspecified);
  // Pins the numeric value as well as the name, so renumbering the enum would fail here.
  EXPECT_EQ(static_cast<int>(ads->configuration()->tagForChildDirectedTreatment), -1);
  EXPECT_EQ(ads->configuration()->testDeviceIds, GetParam().expected);
  // Configured before initialising; the loads wait for the completion, and
  // the Android unit ids are used.
  EXPECT_EQ(ads->Calls(), (Strings{"SetiOSAppPauseOnBackground true", "SetRequestConfiguration", "Initialize",
                                   "CreateRewardedAd video-unit", "LoadAd rewarded video",
                                   "CreateInterstitialAd inter-unit", "LoadAd interstitial",
                                   "LoadRewardedInterstitialAd rewarded-inter-unit"}));
  const Strings keywords{"words", "word", "game", "puzzle game", "puzzles", "crossword", "word search"};
  // One request for each of the three ad kinds, all with the same keywords in the same order.
  ASSERT_EQ(ads->Requests().size(), 3u);
  for (const auto& request : ads->Requests()) EXPECT_EQ(request.keywords, keywords);
}

// The simulator id comes first in either case: an empty authored list gives one id, and two
// authored ids give three.
INSTANTIATE_TEST_SUITE_P(TestDevices, AdsStartUpTest,
                         ::testing::Values(TestDevicesCase{{}, {"SIMULATOR"}},
                                           TestDevicesCase{{"A1B2", "C3D4"}, {"SIMULATOR", "A1B2", "C3D4"}}));

// With completion held back, only the three set-up calls are made, even after pumping. Completing
// adds two calls for the video, two for the interstitial and one for the rewarded interstitial,
// which makes eight.
TEST_F(AdsManagerTest, LoadsStartOnlyAfterTheServiceReportsItIsInitialised) {
  ads->HoldInitialization(true);
  Pump();
  EXPECT_EQ(ads->Calls(), (Strings{"SetiOSAppPauseOnBackground true", "SetRequestConfiguration", "Initialize"}));
  ads->CompleteInitialization();
  Pump();
  EXPECT_EQ(ads->Calls().size(), 8u);
}

// --- status texts -----------------------------------------------------------

struct StatusCase {
  // Becomes the suffix of the generated test name, so it has to be unique and made of characters
  // valid in an identifier.
  const char* name;
  // Runs before the manager is created, so it shapes the start-up loads as well; null leaves the
  // service's defaults.
  std::function<void(ScriptedAds&)> script;
  // Runs once start-up has settled; what the labels saw before is dropped.
  std::function<void(AdsManager&)> act;
  Strings shown;  // every text written into the labels, in order
  // The text stored on the manager at the end, which can differ from the last one shown: a failed
  // video shows "Ad failed to show." but stores "Failed to show."
  std::string video;
  std::string inter;
  // Expected count of requests for a rewarded interstitial, including those that could only start
  // a load.
  int asked = 0;
};

class AdsStatusTest : public AdsManagerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(AdsStatusTest, LabelsShowEachStatusInOrder) {
  const auto& c = GetParam();
  if (c.script) c.script(*ads);
  AdsManager* m = Manager();
  // Without an action, the start-up texts are themselves the result, so they are kept. With one,
  // start-up is settled first and its texts are dropped.
  if (c.act) {
    Pump();
    shown.clear();
    c.act(*m);
  }
  Pump();
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(m->rewardVideoStatus, c.video);
  EXPECT_EQ(m->rewardInterStatus, c.inter);
  EXPECT_EQ(m->AdStats.rewardedInterAsked, c.asked);
  // None of the cases plays an ad through to its reward, so a grant here would be wrong whatever
  // the texts say.
  EXPECT_TRUE(raised.empty());
}

// One entry for the video and one for the rewarded interstitial. The plain interstitial loads at
// start-up too but writes no status.
const Strings kLoadingBoth{"Loading Ad", "Loading Ad"};

// The two kinds use slightly different wording, and the comparison is exact: the video ends with
// "Ad ready." or "Failed to load. " with a trailing space, the rewarded interstitial with "Ad
// ready" or "Failed to load".
INSTANTIATE_TEST_SUITE_P(
    Sequences, AdsStatusTest,
    ::testing::Values(
        StatusCase{"StartUpLoads", nullptr, nullptr, {"Loading Ad", "Loading Ad", "Ad ready.", "Ad ready"}, "Ad ready.",
                   "Ad ready"},
        StatusCase{"StartUpLoadsFail",
                   [](ScriptedAds& a) {
                     a.SetLoad(AdKind::RewardedVideo, Load::Fail);
                     a.SetLoad(AdKind::RewardedInterstitial, Load::Fail);
                   },
                   nullptr,
                   {"Loading Ad", "Loading Ad", "Failed to load. ", "Failed to load"},
                   "Failed to load. ",
                   "Failed to load"},
        StatusCase{"LoadsStillUnderWay", [](ScriptedAds& a) {
                     // Held loads neither succeed nor fail, so both kinds stay at their loading
                     // text however long the frames run.
                     a.SetLoad(AdKind::RewardedVideo, Load::Hold);
                     a.SetLoad(AdKind::RewardedInterstitial, Load::Hold);
                   },
                   nullptr, kLoadingBoth, "Loading Ad", "Loading Ad"},
        // Stored and shown texts differ, and no new load starts.
        StatusCase{"VideoFailsToShow", [](ScriptedAds& a) { a.SetShow(AdKind::RewardedVideo, Show::Fail); },
                   [](AdsManager& m) { m.ShowRewardVideo(kFreeCoins); }, Strings{"Ad failed to show."},
                   "Failed to show.", "Ad ready"},
        // A video that failed to load is still asked to show; the service refuses it.
        StatusCase{"VideoThatFailedToLoadIsStillShown",
                   [](ScriptedAds& a) { a.SetLoad(AdKind::RewardedVideo, Load::Fail); },
                   [](AdsManager& m) { m.ShowRewardVideo(kFreeCoins); }, Strings{"Ad failed to show."},
                   "Failed to show.", "Ad ready"},
        StatusCase{"VideoBeforeInitialisation", [](ScriptedAds& a) { a.HoldInitialization(true); },
                   [](AdsManager& m) { m.ShowRewardVideo(kFreeCoins); },
                   Strings{"Ad not ready yet.", "Loading Ad", "Ad ready."}, "Ad ready.", "inter: authored"},
        StatusCase{"RewardedInterstitialBeforeInitialisation", [](ScriptedAds& a) { a.HoldInitialization(true); },
                   [](AdsManager& m) { m.ShowRewardedInterstitialAd(); },
                   Strings{"Ad not ready yet.", "Loading Ad", "Ad ready"}, "video: authored", "Ad ready", 1},
        StatusCase{"RewardedInterstitialFailsToPresent",
                   [](ScriptedAds& a) { a.SetShow(AdKind::RewardedInterstitial, Show::Fail); },
                   [](AdsManager& m) { m.ShowRewardedInterstitialAd(); }, Strings{"Ad failed to present"}, "Ad ready.",
                   "Ad failed to present", 1},
        // A failed load keeps what was kept: none here, so the next ask loads.
        StatusCase{"RewardedInterstitialLoadFailsOnAsk",
                   [](ScriptedAds& a) {
                     // Holding initialisation keeps start-up from loading anything, so the
                     // player's request is what starts the load that then fails.
                     a.HoldInitialization(true);
                     a.SetLoad(AdKind::RewardedInterstitial, Load::Fail);
                   },
                   [](AdsManager& m) { m.ShowRewardedInterstitialAd(); },
                   Strings{"Ad not ready yet.", "Loading Ad", "Failed to load"}, "video: authored", "Failed to load",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// The first request uses up the loaded ad and fails; the second finds none and only loads. That is
// why a single show is recorded although both requests are counted.
TEST_F(AdsManagerTest, NothingIsKeptAfterAFailedPresentationSoTheNextAskLoadsAgain) {
  ads->SetShow(AdKind::RewardedInterstitial, Show::Fail);
  AdsManager* m = Ready();
  m->ShowRewardedInterstitialAd();
  Pump();
  EXPECT_EQ(m->rewardedInterstitialAd->load(), nullptr);
  m->ShowRewardedInterstitialAd();
  Pump();
  EXPECT_EQ(shown, (Strings{"Ad failed to present", "Ad not ready yet.", "Loading Ad", "Ad ready"}));
  EXPECT_EQ(ads->Calls(), (Strings{"Show rewarded interstitial", "LoadRewardedInterstitialAd rewarded-inter-unit"}));
  EXPECT_EQ(m->AdStats.rewardedInterAsked, 2);
  EXPECT_TRUE(raised.empty());
}

TEST_F(AdsManagerTest, SceneLoadShowsTheVideoStatusThenTheInterstitialStatusOnEveryLabel) {
  // Keeps start-up loads from overwriting the two statuses set by hand below.
  ads->HoldInitialization(true);
  world.RegisterScene("Game", [this](engine::World&) {
    AddLabel("VideoLabel", AdType::RewardedVideo);
    AddLabel("InterLabel", AdType::RewardedInterstitial);
    AddLabel("HiddenLabel", AdType::Interstitial, false);
  });
  AdsManager* m = Manager();
  // Two different texts make the order visible: the video status is written first and the
  // interstitial status over it, so all three labels end on "Loading Ad" whatever their own ad
  // type, the hidden one included.
  m->rewardVideoStatus = "Ad ready.";
  m->rewardInterStatus = "Loading Ad";
  Pump();
  world.LoadSceneNow("Game");
  ASSERT_EQ(m->statusLabels.size(), 3u);
  for (auto& label : m->statusLabels) EXPECT_EQ(TextOf(label.get()), "Loading Ad") << label->gameObject()->name();
  EXPECT_EQ(shown, (Strings{"Ad ready.", "Loading Ad"}));

  // A label gone since the load is skipped; the others still follow.
  world.Destroy(m->statusLabels[0]->gameObject());
  Pump();
  // No video exists yet, so this shows "Ad not ready yet." and then "Loading Ad". The surviving
  // labels are still found at positions 1 and 2.
  m->ShowRewardVideo(kFreeCoins);
  EXPECT_EQ(TextOf(m->statusLabels[1].get()), "Loading Ad");
  EXPECT_EQ(TextOf(m->statusLabels[2].get()), "Loading Ad");
  EXPECT_EQ(shown.back(), "Loading Ad");
}

TEST_F(AdsManagerTest, LabelsOfAnEarlierSceneAreReplacedByTheLoadedOnes) {
  world.RegisterScene("MainMenu", [this](engine::World&) { AddLabel("MenuLabel", AdType::RewardedVideo); });
  world.RegisterScene("Game", [this](engine::World&) { AddLabel("GameLabel", AdType::RewardedVideo); });
  // The manager has to exist before the first scene loads in order to collect that scene's labels.
  Manager();
  world.LoadSceneNow("MainMenu");
  Pump();
  world.LoadSceneNow("Game");
  AdsManager* m = Manager();
  ASSERT_EQ(m->statusLabels.size(), 1u);
  EXPECT_EQ(m->statusLabels[0]->gameObject()->name(), "GameLabel");
  // Although this label is for the video, it ends on the text without the full stop, because the
  // interstitial status is written last.
  EXPECT_EQ(TextOf(m->statusLabels[0].get()), "Ad ready");
}

// --- rewards ----------------------------------------------------------------

struct AmountCase {
  // The amount the service reports, which may be fractional, negative, out of range for an int or
  // not a number.
  double amount;
  int granted;
  std::string label;
};

class RewardedInterstitialAmountTest : public AdsManagerTest, public ::testing::WithParamInterface<AmountCase> {};

// One ad is watched to the end. The reward type is fixed by the manager, the granted amount is the
// service's cut to an int, and the label keeps the uncut number.
TEST_P(RewardedInterstitialAmountTest, GrantsTheTruncatedAmountAndShowsTheServicesOwn) {
  ads->SetRewardAmount(GetParam().amount);
  AdsManager* m = Ready();
  m->ShowRewardedInterstitialAd();
  Pump();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_TRUE(SameResponse(raised[0], RewardTypeResponse(AdType::RewardedInterstitial, RewardType::EndGameDoubleCoins,
                                                         GetParam().granted, "")));
  EXPECT_EQ(shown, Strings{GetParam().label});
  EXPECT_EQ(m->rewardInterStatus, "Ad ready");  // the reward text is shown only
  EXPECT_EQ(m->AdStats.rewardedInterAsked, 1);
  EXPECT_EQ(m->AdStats.rewardedInterWatched, 1);
}

// Fractions are cut toward zero, so 2.9 gives 2 and -1.5 gives -1, while 0.5 still raises a reward
// of 0. Values beyond the int range stop at its limits and NaN becomes 0. The plus sign is put in
// front regardless, hence "+-1.5 coins".
INSTANTIATE_TEST_SUITE_P(Amounts, RewardedInterstitialAmountTest,
                         ::testing::Values(AmountCase{2.9, 2, "+2.9 coins"}, AmountCase{5, 5, "+5 coins"},
                                           AmountCase{0.5, 0, "+0.5 coins"}, AmountCase{-1.5, -1, "+-1.5 coins"},
                                           AmountCase{1e10, INT_MAX, "+1e+10 coins"},
                                           AmountCase{-1e10, INT_MIN, "+-1e+10 coins"},
                                           AmountCase{std::numeric_limits<double>::quiet_NaN(), 0, "+nan coins"}));

TEST_F(AdsManagerTest, AWatchedRewardedInterstitialIsNotReplacedUntilTheNextAsk) {
  AdsManager* m = Ready();
  m->ShowRewardedInterstitialAd();
  Pump();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(m->rewardedInterstitialAd->load(), nullptr);  // forgotten on dismissal
  ads->ClearCalls();
  shown.clear();

  // Checked before any pumping: the request is counted and the load begins within the call itself.
  m->ShowRewardedInterstitialAd();
  EXPECT_EQ(m->AdStats.rewardedInterAsked, 2);
  EXPECT_EQ(ads->Calls(), Strings{"LoadRewardedInterstitialAd rewarded-inter-unit"});  // nothing shown
  EXPECT_EQ(shown, (Strings{"Ad not ready yet.", "Loading Ad"}));
  Pump();
  // The finished load does not play the ad by itself, so neither the rewards nor the watched count
  // move until another request.
  EXPECT_EQ(raised.size(), 1u);
  EXPECT_EQ(m->AdStats.rewardedInterWatched, 1);
  // Ready again: the player asks once more.
  m->ShowRewardedInterstitialAd();
  Pump();
  EXPECT_EQ(raised.size(), 2u);
}

// Closing early still uses up the ad, so the kept one is cleared, but no status text is written
// and the watched count stays at zero.
TEST_F(AdsManagerTest, ARewardedInterstitialClosedEarlyGrantsNothing) {
  ads->SetShow(AdKind::RewardedInterstitial, Show::CloseEarly);
  AdsManager* m = Ready();
  m->ShowRewardedInterstitialAd();
  Pump();
  EXPECT_TRUE(raised.empty());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(m->AdStats.rewardedInterWatched, 0);
  EXPECT_EQ(m->rewardedInterstitialAd->load(), nullptr);
}

TEST_F(AdsManagerTest, TheVideoGrantsTheResponseOfTheLastShowRequest) {
  // Holding the show leaves the first request pending, so the second can replace its response
  // before the reward arrives.
  ads->SetShow(AdKind::RewardedVideo, Show::Hold);
  ads->SetRewardAmount(2.9);  // the service's own amount is not used
  AdsManager* m = Ready();
  const RewardTypeResponse second(AdType::RewardedVideo, RewardType::AddFreeCoins, 40, "34");
  m->ShowRewardVideo(kFreeCoins);
  Pump();
  m->ShowRewardVideo(second);
  ads->FinishShows(true);
  Pump();
  // One reward, not two: 40 coins with coords "34", rather than the first request's 15 or the
  // service's 2.9.
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_TRUE(SameResponse(raised[0], second));
}

TEST_F(AdsManagerTest, AWatchedVideoIsLoadedAgainOnTheSameObjectWhenClosed) {
  AdsManager* m = Ready();
  // Kept to prove that the reload reuses this object; the recorded calls accordingly hold a load
  // but no second creation.
  auto video = m->rewardedAd;
  m->ShowRewardVideo(kFreeCoins);
  Pump();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_TRUE(SameResponse(raised[0], kFreeCoins));
  EXPECT_EQ(ads->Calls(), (Strings{"Show rewarded video", "LoadAd rewarded video"}));
  EXPECT_EQ(m->rewardedAd, video);
  EXPECT_EQ(shown, Strings{"Ad ready."});  // not "Loading Ad": the status waits for the load
}

TEST_F(AdsManagerTest, AVideoClosedEarlyGrantsNothing) {
  ads->SetShow(AdKind::RewardedVideo, Show::CloseEarly);
  Ready()->ShowRewardVideo(kFreeCoins);
  Pump();
  EXPECT_TRUE(raised.empty());
}

// The request made too early creates and loads a video but isn't remembered. Once loaded, the
// video waits for a new request, so nothing is shown or granted.
TEST_F(AdsManagerTest, AVideoAskedForBeforeInitialisationNeverGrantsThatRequest) {
  ads->HoldInitialization(true);
  AdsManager* m = Manager();
  Pump();
  m->ShowRewardVideo(kFreeCoins);
  // Both texts are written within the call, before any further frame.
  EXPECT_EQ(shown, (Strings{"Ad not ready yet.", "Loading Ad"}));
  EXPECT_EQ(m->rewardVideoStatus, "Loading Ad");
  Pump();
  EXPECT_EQ(m->rewardVideoStatus, "Ad ready.");
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(ads->Calls(), (Strings{"SetiOSAppPauseOnBackground true", "SetRequestConfiguration", "Initialize",
                                   "CreateRewardedAd video-unit", "LoadAd rewarded video"}));
}

TEST_F(AdsManagerTest, RewardsWaitForTheMainThread) {
  AdsManager* m = Ready();
  m->ShowRewardVideo(kFreeCoins);
  // Runs only the service's side; the reward then sits in the main thread's queue until the next
  // step.
  ads->Settle();  // delivered by the service, not yet handed over
  EXPECT_TRUE(raised.empty());
  world.Step(1.0f / 60);
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(AdsManagerTest, EventsArrivingAfterTheManagerIsGoneAreDropped) {
  ads->SetShow(AdKind::RewardedVideo, Show::Hold);
  ads->SetShow(AdKind::RewardedInterstitial, Show::Hold);
  AdsManager* m = Ready();
  m->ShowRewardVideo(kFreeCoins);
  m->ShowRewardedInterstitialAd();
  // Shares the holder of the loaded ad, so it can still be inspected after the manager is
  // destroyed.
  auto kept = m->rewardedInterstitialAd;
  // The manager goes while both shows are pending, so their rewards and dismissals arrive with
  // nobody left to receive them. From here on the manager pointer must not be used.
  world.Destroy(m->gameObject());
  world.Step(1.0f / 60);
  ads->FinishShows(true);
  ads->Settle();
  world.Step(1.0f / 60);
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(kept->load(), nullptr);  // the dismissal still forgot the ad
}

// --- interstitial -----------------------------------------------------------

TEST_F(AdsManagerTest, ShowIntertitialBeforeInitialisationFailsLogsAndLoadsOne) {
  ads->HoldInitialization(true);
  AdsManager* m = Manager();
  Pump();
  ads->ClearCalls();
  // False means that no interstitial object existed. The same call logs the failure and starts a
  // load, so a later request can succeed.
  EXPECT_FALSE(m->ShowIntertitial());
  EXPECT_EQ(analytics->EventNames(), Strings{"ad_inter_impression_failed"});
  EXPECT_EQ(ads->Calls(), (Strings{"CreateInterstitialAd inter-unit", "LoadAd interstitial"}));
  Pump();
  EXPECT_TRUE(m->ShowIntertitial());
  EXPECT_EQ(ads->Calls().back(), "Show interstitial");
  // Still the one event from the failed attempt; a request that is passed on logs no failure.
  EXPECT_EQ(analytics->EventNames().size(), 1u);
}

TEST_F(AdsManagerTest, AnInterstitialIsShownEvenWhileItLoadsAndReloadedWhenClosed) {
  // Leaves start-up with an interstitial object that exists but hasn't loaded, which is enough for
  // the request to be passed on.
  ads->SetLoad(AdKind::Interstitial, Load::Hold);
  AdsManager* m = Ready();
  auto ad = m->interstitialAd;
  EXPECT_TRUE(m->ShowIntertitial());  // asked to show though not loaded
  ads->ReleaseLoads();
  Pump();
  // The reload after closing would otherwise be held as well, and the final loaded check would
  // fail.
  ads->SetLoad(AdKind::Interstitial, Load::Succeed);
  EXPECT_TRUE(m->ShowIntertitial());
  Pump();
  // Two shows but one load: only the second show, made once the ad had loaded, leads to a reload,
  // and it reuses the object without creating another.
  EXPECT_EQ(ads->Calls(), (Strings{"Show interstitial", "Show interstitial", "LoadAd interstitial"}));
  EXPECT_EQ(m->interstitialAd, ad);
  EXPECT_TRUE(m->interstitialAd->IsLoaded());
  EXPECT_TRUE(analytics->EventNames().empty());
}

TEST_F(AdsManagerTest, ANewInterstitialLoadDestroysTheOldAdAndDestroyKeepsTheReference) {
  AdsManager* m = Ready();
  auto old = m->interstitialAd;
  // The old ad is destroyed before its replacement is created, as the recorded order below
  // confirms.
  m->RequestAndLoadInterstitialAd();
  EXPECT_NE(m->interstitialAd, old);
  m->DestroyInterstitialAd();
  ASSERT_NE(m->interstitialAd, nullptr);
  EXPECT_EQ(ads->Calls(), (Strings{"Destroy interstitial", "CreateInterstitialAd inter-unit", "LoadAd interstitial",
                                   "Destroy interstitial"}));
  // A destroyed interstitial still counts as there: the request is passed on.
  EXPECT_TRUE(m->ShowIntertitial());
}

TEST_F(AdsManagerTest, AnInterstitialThatFailedToLoadIsStillAskedToShow) {
  ads->SetLoad(AdKind::Interstitial, Load::Fail);
  AdsManager* m = Ready();
  // True tells the caller that the request reached the service, not that an ad appeared.
  EXPECT_TRUE(m->ShowIntertitial());
  Pump();
  EXPECT_EQ(ads->Calls(), Strings{"Show interstitial"});  // not retried by itself
}

// The same instance has to stay reachable after a scene load, since its kept ads and statuses live
// on it.
TEST_F(AdsManagerTest, SurvivesSceneChanges) {
  world.RegisterScene("Game", [](engine::World&) {});
  AdsManager* m = Ready();
  world.LoadSceneNow("Game");
  world.Step(1.0f / 60);
  EXPECT_EQ(AdsManager::Instance(), m);
  EXPECT_FALSE(m->IsDestroyed());
}

// --- mediation test suite ---------------------------------------------------

struct MediationCase {
  bool development;
  bool staysActive;
};

class MediationTesterTest : public AdsManagerTest, public ::testing::WithParamInterface<MediationCase> {};

TEST_P(MediationTesterTest, ShownOnlyToDevelopersAndOpensTheSuite) {
  // Set before the component is added, because the object's active state is checked straight
  // after, without a frame in between.
  world.application().SetDevelopment(GetParam().development);
  auto* o = world.CreateObject("MediationButton");
  auto* tester = o->AddComponent<kelvash::ads::MediationTester>();
  EXPECT_EQ(o->activeSelf(), GetParam().staysActive);
  // Works even when the object has been deactivated. No manager is created in this test, so
  // opening the suite is the only call recorded.
  tester->RunMediationTest();
  EXPECT_EQ(ads->Calls(), Strings{"OpenMediationTestSuite"});
}

INSTANTIATE_TEST_SUITE_P(Builds, MediationTesterTest,
                         ::testing::Values(MediationCase{false, false}, MediationCase{true, true}));

}  // namespace
