// The end-of-level panel in a small scene: a pack of one-word levels, the
// panel with its parts (two screen parts that slide away, the title bar and
// background rectangles, check mark, title, coins badge, the two buttons and
// the max-level notice), a curtain for the next level, and the managers the
// panel talks to. Time moves in 60 Hz frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/tween.h"
#include "kelvash/ads/ads_manager.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/end_panel.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/rating/store_rating_manager.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/coins_displayer.h"
#include "kelvash/game/game_loader.h"
#include "services/analytics.h"
#include "services/ads.h"
#include "services/testing/recording_analytics.h"
#include "services/testing/scripted_ads.h"
#include "services/testing/scripted_backend.h"
#include "services/testing/scripted_review.h"
#include "support/ads_flow.h"
#include "support/level_packs.h"
#include "support/play_fixture.h"

namespace {

using kelvash::audio::AudioManager;
using kelvash::ui::CoinsDisplayer;
using services::AnalyticsParameter;
using services::RecordedEvent;


// What the remote side says at a level end; no text is no value at all.
struct Remote {
  // Read by the panel as a threshold level with a step below it and a step above it. With these
  // values, level 2 shows an interstitial because 2 is a multiple of 2, level 1 shows none, level
  // 3 itself shows none, and level 7 shows one because every level is a multiple of 1.
  std::optional<std::string> adDisplayData = R"({"level": 3, "before": 2, "after": 1})";
  // With this value and the ratio of 20 below, the rating is due at level 5, and again at
  // multiples of 20 such as level 20; level 7 matches neither.
  std::optional<std::string> ratingFirstDisplay = "5";
  std::optional<std::string> ratingRatio = "20";
};

// Builds the event that Count compares as a whole, so the name, the parameters, their order and
// their value types must all match what the panel logs. The amount is the gain, 5 per level, not
// the new balance.
RecordedEvent Earn(int value) {
  return {"earn_virtual_currency", {{"value", std::int64_t{value}}, {"virtual_currency_name", std::string("coins")}}};
}

// Each test calls Play to reach a running panel, then FindLastWord to end the level, then moves
// time with Seconds or delivers ad results with Pump. The panel and the managers share the event
// channels, level data and service doubles held here, so a test can act on one side and read the
// result on the other.
class EndPanelTest : public test::PlayFixture {
 protected:
  // These services are process-wide and were pointed at this test's doubles, so they are cleared
  // here; otherwise the next test would start with the recordings and answers of this one.
  void TearDown() override {
    services::SetAnalytics(nullptr);
    services::SetRemoteConfig(nullptr);
    services::SetReviewServiceFactory({});
    services::ads::SetAds(nullptr);
  }

  // Starts on level `level` of a pack of `packSize` levels with `coins`, the
  // level's word already found when `foundAtStart`, and builds the panel.
  void Play(int level, int packSize, bool foundAtStart = false, bool adsFlag = true, const Remote& values = {}) {
    WritePack(test::OneWordPack(packSize));
    kelvash::serialization::SaveData saved;
    saved.currentLocale = "en";
    // The base of the sums in the tests: 100 becomes 105 when the level pays its 5 coins, and 110
    // after the double-coins ad.
    saved.coins = 100;
    saved.userInfo->ads = adsFlag;
    saved.getGameData()->level = level;
    // The only word of level 4 is "L4", so adding it leaves nothing to find and the level is
    // already complete when the panel starts.
    if (foundAtStart) saved.getGameData()->wordsFound->push_back(fmt::format("L{}", level));
    WriteSave(saved);
    // Gives the loader a scene to go to. Tests tell whether a level was started by whether the
    // active scene is still "MainMenu" or has become "Game".
    world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("Board"); });
    settings->androidInterstitial = "inter-unit";
    settings->androidRewardedInterstitial = "rewarded-inter-unit";
    // The ads double has to be in place before StartUp creates the ads manager, because the Pump
    // below relies on that manager having requested its ads from it.
    services::ads::SetAds(ads);
    StartUp([this](engine::World& w) {
      w.CreateObject("AdsManager")->AddComponent<kelvash::ads::AdsManager>([this](kelvash::ads::AdsManager& m) {
        // The same channel is listened to at the end of BuildPanel, so a reward announced by the
        // manager reaches the panel just as one raised directly by a test does.
        m.RewardAdWatched = rewardAdWatched;
        m.gameSettings = settings;
      });
      w.CreateObject("AudioManager")->AddComponent<AudioManager>([](AudioManager& m) {
        m.mixer = std::make_shared<engine::AudioMixer>();
        m.mixer->groups = {std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"})};
        // Plays looks sounds up by these names and fails the test for any other, so a sound a test
        // wants to count has to be listed here.
        for (const char* name : {"level_cleared", "plop", "unlock"}) {
          kelvash::audio::Sound s;
          s.name = name;
          s.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{name, std::string("sounds/") + name});
          m.sounds.push_back(s);
        }
      });
    });
    ASSERT_NE(gameData().currentLevel, nullptr);
    Pump();  // every ad loaded
    // Drops the load requests made during start-up, so the calls counted later belong to the level
    // end.
    ads->ClearCalls();
    auto* localization = kelvash::localization::LocalizationManager::Instance();
    // The entries go into a copy, which then replaces both the current and the default
    // translation; the table loaded at start-up is not changed. The panel fills :nb with a level
    // number, so finishing level 7 gives "Level 7 cleared!" as title and "Level 8" on the next
    // button.
    auto en = std::make_shared<kelvash::localization::LocaleTranslation>(*localization->currentTrans);
    en->translations.push_back({"level_nb", "Level :nb"});
    en->translations.push_back({"level_cleard", "Level :nb cleared!"});
    localization->currentTrans = localization->defaultTrans = en;
    // Remote values, analytics and the review factory must be set before the panel's first frame,
    // since a level that is complete at the start ends in that frame and already reads and logs
    // through them. Setting analytics after StartUp also keeps start-up events out of the
    // recording.
    SetRemote(values);
    services::SetAnalytics(analytics);
    // Every request for a review service gets this same double, so its request counter covers the
    // whole test.
    services::SetReviewServiceFactory([review = review] { return review; });
    BuildPanel();
    // With foundAtStart this single frame runs the whole level end, so the coins, saved level and
    // events can be checked as soon as Play returns.
    Frames(1);  // the panel starts
  }

  // Creates the parts before the panel, because the panel's references are taken from existing
  // objects. Parts are placed where their animation begins, and the listeners are attached before
  // the panel's first frame so that nothing it raises there is missed.
  void BuildPanel() {
    auto* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // The height given is the starting offset from the resting place at 0: the title bar begins
    // 600 above it and the background 900 below it, and both slide to 0 during the end animation.
    auto rect = [&](const char* name, float y) {
      return world.CreateObject(name, canvas)->AddComponent<engine::RectTransform>([y](engine::RectTransform& r) {
        r.anchoredPosition = {0, y};
      });
    };
    auto text = [&](const char* name, engine::GameObject* parent) {
      return world.CreateObject(name, parent)->AddComponent<engine::Text>();
    };
    hideTop = world.CreateObject("HideTop");
    // The two screen parts move 15 units away from each other at the level end: this one from 3 to
    // 18, the lower one from -4 to -19.
    hideTop->SetPosition({0, 3, 0});
    hideDown = world.CreateObject("HideDown");
    hideDown->SetPosition({0, -4, 0});
    imageTop = rect("ImageTop", 600);
    background = rect("Background", -900);
    content = world.CreateObject("Content", canvas);
    // Starts hidden and is switched on by the panel at the level end. The check mark, title and
    // buttons are left active on purpose, as the first test checks that the panel hides them
    // itself when it starts.
    content->SetActive(false);
    checkMark = world.CreateObject("CheckMark", canvas);
    title = text("Title", canvas);
    coinsWon = world.CreateObject("CoinsWon", canvas);
    auto* coinsObject = world.CreateObject("Coins", canvas);
    coinsTotal = world.CreateObject("Total", coinsObject)->AddComponent<engine::Text>();
    auto* gain = world.CreateObject("Gain", coinsObject);
    gain->transform.localPosition = {0, -1, 0};
    // Hidden until a gain is shown. GainShowing relies on this, because it reads the active flag
    // together with the text.
    gain->SetActive(false);
    gainText = gain->AddComponent<engine::Text>();
    coins = coinsObject->AddComponent<CoinsDisplayer>([&](CoinsDisplayer& d) {
      d.textToUpdate = coinsTotal->RefTo<engine::Text>();
      d.toAnimate = engine::Ref<engine::GameObject>(gain->shared_from_this());
      d.amountwonText = gainText->RefTo<engine::Text>();
      d.manualUpdate = true;  // the panel drives it
    });
    notice = text("MaxLevel", canvas);
    notice->gameObject()->SetActive(false);
    buttonNext = world.CreateObject("ButtonNext", canvas);
    nextLabel = text("Label", buttonNext);
    buttonAd = world.CreateObject("ButtonAd", canvas);
    auto* curtain = rect("Curtain", 0);
    curtain->gameObject()->AddComponent<engine::Image>();
    curtain->gameObject()->SetActive(false);
    loader = world.CreateObject("GameLoader")->AddComponent<GameLoader>([&](GameLoader& g) {
      g.Slider = curtain->RefTo<engine::RectTransform>();
    });
    // Comes last among the objects, since it refers to all the others. It gets the fixture's own
    // levelData and levelCleared, so what FindLastWord changes is what the panel sees, and what
    // the panel raises is counted below.
    panel = world.CreateObject("EndPanel", canvas)->AddComponent<EndPanel>([&](EndPanel& p) {
      p.levelData = levelData;
      p.gameLoader = loader->RefTo<GameLoader>();
      p.LevelCleared = levelCleared;
      p.ImageTop = imageTop->RefTo<engine::RectTransform>();
      p.CheckMark = engine::Ref<engine::GameObject>(checkMark->shared_from_this());
      p.Background = background->RefTo<engine::RectTransform>();
      p.Title = title->RefTo<engine::Text>();
      p.HideTop = engine::Ref<engine::GameObject>(hideTop->shared_from_this());
      p.HideDown = engine::Ref<engine::GameObject>(hideDown->shared_from_this());
      p.CoinsWon = engine::Ref<engine::GameObject>(coinsWon->shared_from_this());
      p.content = engine::Ref<engine::GameObject>(content->shared_from_this());
      p.CoinsDisplayer = coins->RefTo<CoinsDisplayer>();
      p.maxLevelReachedTxt = notice->RefTo<engine::Text>();
      p.buttonNext = engine::Ref<engine::GameObject>(buttonNext->shared_from_this());
      p.buttonAd = engine::Ref<engine::GameObject>(buttonAd->shared_from_this());
      p.nextButtonText = nextLabel->RefTo<engine::Text>();
    });
    levelCleared->Register([this] { ++clearedRaises; });
    // Stores the two numbers instead of the save pointer, because the save goes on changing: after
    // the ad its coins are 110, while the entry made at the level end must still say 105.
    announcing = kelvash::serialization::SaveManager::Instance()->OnGameSaved.Connect(
        [this](std::shared_ptr<kelvash::serialization::SaveData> s) {
          announced.emplace_back(s->getGameData()->level, s->coins);
        });
    // The only route by which rewards reach the panel in this scene, used both by the ads manager
    // and by tests that raise a reward themselves.
    rewardAdWatched->Register([this](kelvash::ads::RewardTypeResponse r) { panel->OnAdWatched(r); });
  }

  // Finds the level's last word, as the board announces it.
  void FindLastWord() {
    // The word must be in the list before the announcement, since the announcement carries no word
    // and the panel has to find the level complete from the list. In a one-word level this one
    // word finishes it.
    gameData().wordsFound->push_back(gameData().currentLevel->words.back()->word);
    panel->OnWordFoundEvent(true);
  }

  // --- What the managers were asked, through their test doubles ---
  void SetRemote(const Remote& r) {
    // A value without text leaves its key out entirely, which the panel treats differently from an
    // empty text: missing rating values read as 0 and an interstitial may still show, while an
    // empty rating value stops both the rating and the interstitial.
    services::RemoteConfigService::Defaults values;
    if (r.adDisplayData) values["ad_display_data"] = *r.adDisplayData;
    if (r.ratingFirstDisplay) values["rating_first_display"] = *r.ratingFirstDisplay;
    if (r.ratingRatio) values["rating_ratio"] = *r.ratingRatio;
    remote->SetActiveValues(std::move(values));
    services::SetRemoteConfig(remote);
  }
  // Counts the exact call text, so loads and rewarded ads are not included.
  int InterstitialsShown() {
    auto calls = ads->Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "Show interstitial"));
  }
  // Taken from the manager's statistics and counts requests, so it rises as soon as the button is
  // pressed, before Pump has delivered the ad.
  int RewardedAdsAsked() { return kelvash::ads::AdsManager::Instance()->AdStats.rewardedInterAsked; }
  // Until the ads service has delivered everything and the main thread has
  // run what it handed over.
  void Pump() { test::SettleAds(world, *ads, 20); }
  int RatingsOpened() { return review->requests; }
  // The counter's total, and whether its "+5" marker is rising.
  std::string CoinsShown() { return coinsTotal->text; }
  // Both conditions are needed: the text stays on the label after the marker is hidden, and an
  // active marker with another amount would be a wrong payment.
  bool GainShowing() { return gainText->gameObject()->activeSelf() && gainText->text == "+5"; }

  int Plays(const std::string& sound) {
    for (auto& s : AudioManager::Instance()->sounds)
      if (s.name == sound) return s.source->playCount();
    // Returning -1 after the failure keeps a misspelt name from passing as a sound that was played
    // zero times.
    ADD_FAILURE() << "no sound " << sound;
    return -1;
  }
  // Matches at the start of the name and keeps the order of logging. The prefix "level_cleared"
  // therefore also finds "level_cleared_20", which lets one comparison show that a level logged
  // its general event, its own event and no further ones.
  std::vector<std::string> Named(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& name : analytics->EventNames())
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    return out;
  }
  int Count(const RecordedEvent& e) {
    auto events = analytics->Events();
    return static_cast<int>(std::count(events.begin(), events.end(), e));
  }
  // Animated positions and scales are floats computed frame by frame, so they are compared within
  // a small margin instead of exactly.
  static bool Near(float a, float b, float within = 1e-3f) { return std::fabs(a - b) <= within; }
  // The level the save points at and the level that starts after the curtain.
  int SavedLevel() { return save().getGameData()->level; }

  // Results are posted to the world's main thread instead of being called directly, so a test sees
  // an ad's outcome only after the world has run, which is what Pump is for. The world belongs to
  // the base class and so exists before this member is initialised.
  std::shared_ptr<services::ads::ScriptedAds> ads =
      std::make_shared<services::ads::ScriptedAds>(services::ads::MainThreadExecutor(world.mainThread().poster()));
  std::shared_ptr<services::ScriptedRemoteConfig> remote = std::make_shared<services::ScriptedRemoteConfig>();
  std::shared_ptr<services::ScriptedReviewService> review = std::make_shared<services::ScriptedReviewService>();
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  std::shared_ptr<engine::EventChannel> levelCleared = std::make_shared<engine::EventChannel>();
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> rewardAdWatched =
      std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
  // Plain pointers into objects that the world owns; they are set by BuildPanel and stay null
  // until Play has run.
  engine::GameObject *hideTop = nullptr, *hideDown = nullptr, *content = nullptr, *checkMark = nullptr,
                     *coinsWon = nullptr, *buttonNext = nullptr, *buttonAd = nullptr;
  engine::RectTransform *imageTop = nullptr, *background = nullptr;
  engine::Text *title = nullptr, *notice = nullptr, *nextLabel = nullptr;
  CoinsDisplayer* coins = nullptr;
  engine::Text *coinsTotal = nullptr, *gainText = nullptr;
  GameLoader* loader = nullptr;
  EndPanel* panel = nullptr;
  int clearedRaises = 0;
  // The saves that announced themselves (the cloud copy follows those), as
  // (saved level, coins) at the moment of each.
  std::vector<std::pair<int, int>> announced;
  // Declared after the list its callback writes to, so it is destroyed first and the connection is
  // cut while the list still exists.
  engine::ScopedConnection announcing;
};

// --- Completion: the saved level, the coins, the events ---

TEST_F(EndPanelTest, ALevelEndAdvancesPaysAndSavesOnceBeforeAnyAnimation) {
  Play(7, 10);
  EXPECT_EQ(clearedRaises, 0) << "a level with words left does not end";
  EXPECT_FALSE(title->gameObject()->activeSelf());
  EXPECT_FALSE(checkMark->activeSelf());
  EXPECT_FALSE(buttonNext->activeSelf());
  EXPECT_FALSE(buttonAd->activeSelf());
  // Taken before the end so that both sides can be compared afterwards: the found word stays in
  // this finished level's list while the save's list is empty. That holds only if the advance
  // gives the save new lists instead of clearing shared ones.
  auto finished = levelData->Value();
  FindLastWord();
  EXPECT_EQ(clearedRaises, 1);
  EXPECT_EQ(SavedLevel(), 8);
  EXPECT_EQ(save().coins, 105);
  EXPECT_TRUE(save().getGameData()->wordsFound->empty());
  EXPECT_EQ(finished->wordsFound->size(), 1u) << "the finished level keeps its own lists";
  EXPECT_EQ(nextLabel->text, "Level 8");
  EXPECT_TRUE(content->activeSelf());
  EXPECT_EQ(CoinsShown(), "100") << "the counter starts below the paid total";
  // The save on disk holds the advance at once.
  auto onDisk = kelvash::serialization::DataSerializer().Load(data / "01bdf2e457674.bin");
  ASSERT_NE(onDisk, nullptr);
  EXPECT_EQ(onDisk->getGameData()->level, 8);
  EXPECT_EQ(onDisk->coins, 105);
  // Announced, so the cloud copy of a logged-in player has the level too.
  EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{8, 105}}));

  // The board announcing again (or any stray announcement) pays nothing more.
  panel->OnWordFoundEvent(true);
  // The found word is still in the finished level's list, so a panel that merely tested for
  // completeness would end the level a second time, moving the save to 9 and the coins to 110.
  EXPECT_EQ(clearedRaises, 1);
  EXPECT_EQ(SavedLevel(), 8);
  EXPECT_EQ(save().coins, 105);
  EXPECT_EQ(Named("level_cleared"), std::vector<std::string>{"level_cleared"});
  EXPECT_EQ(Count(Earn(5)), 1);
}

struct MilestoneCase {
  int level;
  bool milestone;
};

class LevelClearedEvents : public EndPanelTest, public ::testing::WithParamInterface<MilestoneCase> {};

// The pack has one level more than the one played, so none of these cases ends on the last level.
// For level 5 the expected names are "level_cleared" followed by "level_cleared_5"; for level 4
// just the first.
TEST_P(LevelClearedEvents, EveryEndIsLoggedAndOnlySomeLevelsHaveTheirOwnEvent) {
  const auto c = GetParam();
  Play(c.level, c.level + 1);
  FindLastWord();
  std::vector<std::string> expected{"level_cleared"};
  if (c.milestone) expected.push_back(fmt::format("level_cleared_{}", c.level));
  EXPECT_EQ(Named("level_cleared"), expected);
  auto events = analytics->Events();
  // The general event must carry the level as its single parameter; the list comparison would fail
  // on an extra one too.
  auto cleared = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "level_cleared"; });
  ASSERT_NE(cleared, events.end());
  EXPECT_EQ(cleared->parameters, (std::vector<AnalyticsParameter>{{"level", std::int64_t{c.level}}}));
  EXPECT_EQ(Count(Earn(5)), 1);
}

// The levels with their own event are a fixed set and not a rule about multiples: 5, 10, 20, 50,
// 100 and 200 have one, while 15, 25, 40, 60 and 150, also multiples of 5, do not.
INSTANTIATE_TEST_SUITE_P(Levels, LevelClearedEvents,
                         ::testing::Values(MilestoneCase{1, false}, MilestoneCase{4, false}, MilestoneCase{5, true},
                                           MilestoneCase{10, true}, MilestoneCase{15, false}, MilestoneCase{20, true},
                                           MilestoneCase{25, false}, MilestoneCase{40, false}, MilestoneCase{50, true},
                                           MilestoneCase{60, false}, MilestoneCase{99, false}, MilestoneCase{100, true},
                                           MilestoneCase{150, false}, MilestoneCase{200, true}));

// --- Rating request or interstitial ---

struct DecisionCase {
  // Becomes the test's name through the generator at the end of the table, so it has to be unique
  // there and use only letters, digits and underscores, as GoogleTest requires.
  const char* what;
  int level;
  Remote remote;
  bool adsFlag;
  bool rating;
  int interstitials;
};

class EndDecision : public EndPanelTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(EndDecision, RemoteValuesChooseTheRatingOrAnInterstitialNeverBoth) {
  const auto& c = GetParam();
  // Two more levels follow the one played, so the maximum-level ending plays no part in these
  // decisions.
  Play(c.level, c.level + 2, false, c.adsFlag, c.remote);
  FindLastWord();
  // At the level end the rating is only marked as due; it opens later, on the next button. The
  // interstitial, in contrast, is shown straight away, so it can be counted here.
  EXPECT_EQ(panel->displayRatingPanel, c.rating);
  EXPECT_EQ(InterstitialsShown(), c.interstitials);
  EXPECT_EQ(SavedLevel(), c.level + 1) << "unreadable remote values never undo the advance";
  EXPECT_EQ(save().coins, 105);
}

const Remote kStandard;
// Replaces the ad data and keeps the standard rating values unless they are given. Passing
// std::nullopt removes a value, while "" sends an empty one.
Remote With(std::optional<std::string> ads, std::optional<std::string> first = "5",
            std::optional<std::string> ratio = "20") {
  return Remote{std::move(ads), std::move(first), std::move(ratio)};
}

// Steps are tested against the level number itself, not the distance from the threshold: with
// "after" at 2, level 7 shows nothing although it lies 4 levels past 3. A step of 0 switches its
// side off. Ad data is read first, so a broken one at level 20 also suppresses the rating due
// there. The rating text 4294967297 is 2^32 + 1, which would turn into 1 if cut to 32 bits; level
// 7 would then show an interstitial, so the expected 0 proves that it is rejected.
INSTANTIATE_TEST_SUITE_P(
    Table, EndDecision,
    ::testing::Values(
        DecisionCase{"RatingAtFirstDisplay", 5, kStandard, true, true, 0},
        DecisionCase{"RatingAtTwentyNoInterstitial", 20, kStandard, true, true, 0},
        DecisionCase{"RatingAtARatioMultiple", 40, With(R"({"level": 3, "before": 2, "after": 1})", "0", "20"), true,
                     true, 0},
        DecisionCase{"AfterLevelEveryLevel", 7, kStandard, true, false, 1},
        DecisionCase{"AfterLevelAdsFlagOff", 7, kStandard, false, false, 0},
        DecisionCase{"AtLevelNever", 3, kStandard, true, false, 0},
        DecisionCase{"BeforeLevelMultiple", 2, kStandard, true, false, 1},
        DecisionCase{"BeforeLevelNotAMultiple", 1, kStandard, true, false, 0},
        DecisionCase{"BeforeZeroNever", 2, With(R"({"level": 3, "before": 0, "after": 1})"), true, false, 0},
        DecisionCase{"AfterZeroNever", 7, With(R"({"level": 3, "before": 2, "after": 0})"), true, false, 0},
        DecisionCase{"AfterNotAMultiple", 7, With(R"({"level": 3, "before": 2, "after": 2})"), true, false, 0},
        DecisionCase{"RatingZeroZeroNeverAsks", 20, With(R"({"level": 3, "before": 2, "after": 1})", "0", "0"), true,
                     false, 1},
        DecisionCase{"MissingKeysKeepTheDefaults", 4, With("{}", "0", "0"), true, false, 1},
        DecisionCase{"DefaultsAtTenNever", 10, With("{}", "0", "0"), true, false, 0},
        DecisionCase{"MalformedAdDataEndsTheBlockBeforeTheRating", 20, With("{", "5", "20"), true, false, 0},
        DecisionCase{"MissingAdDataEndsTheBlock", 7, With(std::nullopt, "5", "20"), true, false, 0},
        DecisionCase{"EmptyAdDataEndsTheBlock", 7, With("", "5", "20"), true, false, 0},
        DecisionCase{"EmptyRatingEndsTheBlock", 7, With(R"({"level": 3, "before": 2, "after": 1})", "", "20"), true,
                     false, 0},
        DecisionCase{"RatingBeyondThirtyTwoBitsEndsTheBlock", 7,
                     With(R"({"level": 3, "before": 2, "after": 1})", "4294967297", "20"), true, false, 0},
        DecisionCase{"NonNumericRatingEndsTheBlock", 7, With(R"({"level": 3, "before": 2, "after": 1})", "five", "20"),
                     true, false, 0},
        DecisionCase{"NonIntegerAdDataEndsTheBlock", 7, With(R"({"level": "3", "before": 2, "after": 1})"), true,
                     false, 0},
        DecisionCase{"MissingRatingValuesReadAsZero", 20,
                     With(R"({"level": 3, "before": 2, "after": 1})", std::nullopt, std::nullopt), true, false, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(EndPanelTest, TheRatingOpensOnTheFirstNextPressAndTheSecondStartsTheNextLevel) {
  // Level 20 is a multiple of the ratio, so a rating is due and takes the place of the
  // interstitial.
  Play(20, 25);
  FindLastWord();
  EXPECT_EQ(Named("level_cleared"), (std::vector<std::string>{"level_cleared", "level_cleared_20"}));
  ASSERT_TRUE(panel->displayRatingPanel);
  EXPECT_EQ(InterstitialsShown(), 0);
  panel->ToNextLevel();
  EXPECT_EQ(RatingsOpened(), 1);
  EXPECT_FALSE(panel->displayRatingPanel);
  // Longer than the 1.2 seconds in which the second press below reaches the game scene, so a level
  // wrongly started by the first press would show up here.
  Seconds(1.5f);
  EXPECT_EQ(world.activeScene()->name(), "MainMenu") << "the rating press starts no level";
  EXPECT_TRUE(Named("level_start").empty());

  panel->ToNextLevel();
  EXPECT_EQ(RatingsOpened(), 1) << "the rating is asked for once";
  Seconds(1.2f);  // the curtain falls, then the game manager plays
  ASSERT_EQ(world.activeScene()->name(), "Game");
  EXPECT_EQ(gameData().currentLevel->level, 21);
  auto events = analytics->Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), RecordedEvent{"level_start", {{"level", std::int64_t{21}}}}), 1);
}

// --- A level found complete when the scene starts ---

TEST_F(EndPanelTest, ALevelCompleteAtStartPaysNothingButMovesTheSavedLevelOnOnce) {
  Play(4, 10, /*foundAtStart=*/true);
  EXPECT_EQ(clearedRaises, 1) << "the panel ends the level at once";
  EXPECT_EQ(save().coins, 100) << "nothing is paid twice for a level";
  EXPECT_EQ(SavedLevel(), 5) << "the next button must lead on, not replay level 4";
  EXPECT_TRUE(save().getGameData()->wordsFound->empty());
  EXPECT_EQ(nextLabel->text, "Level 5");
  EXPECT_EQ(Named("level_cleared"), std::vector<std::string>{"level_cleared"});
  EXPECT_EQ(Count(Earn(5)), 1) << "the earn event goes out even without a payment";
  EXPECT_EQ(InterstitialsShown(), 1) << "level 4 is after level 3 under the standard values";

  // The save already points at level 5; a second end would move it to 6 or pay coins.
  panel->OnWordFoundEvent(true);
  EXPECT_EQ(SavedLevel(), 5);
  EXPECT_EQ(save().coins, 100);

  // Lets the end animation, whose last step falls at 4.9 seconds, finish before the button is
  // pressed.
  Seconds(6);
  panel->ToNextLevel();
  Seconds(1.2f);
  ASSERT_EQ(world.activeScene()->name(), "Game");
  EXPECT_EQ(gameData().currentLevel->level, 5);
  EXPECT_TRUE(gameData().wordsFound->empty());
}

// --- The last level of the pack ---

TEST_F(EndPanelTest, TheLastLevelEndsWithTheMaxLevelNoticeAndNextDoesNothing) {
  // Level 6 is neither the first rating level nor a multiple of 20, so no rating is pending and
  // the press below would start a level if one existed. The saved level becomes 7, which the
  // six-level pack does not hold.
  Play(6, 6);
  FindLastWord();
  EXPECT_EQ(SavedLevel(), 7) << "the save moves past the pack";
  EXPECT_EQ(save().coins, 105);
  Seconds(6);
  EXPECT_FALSE(buttonNext->activeSelf());
  EXPECT_FALSE(buttonAd->activeSelf());
  EXPECT_TRUE(notice->gameObject()->activeSelf());
  EXPECT_TRUE(Near(notice->gameObject()->transform.localScale.x, 1));
  EXPECT_EQ(CoinsShown(), "105") << "the coins counted up to the saved total";
  panel->ToNextLevel();
  Seconds(1.5f);
  EXPECT_EQ(world.activeScene()->name(), "MainMenu");
  EXPECT_TRUE(Named("level_start").empty());
  EXPECT_EQ(RatingsOpened(), 0);
}

// --- The double-coins ad ---

TEST_F(EndPanelTest, TheDoubleCoinsAdPaysOnceWhateverItsAmount) {
  Play(7, 10);
  FindLastWord();
  Seconds(6);
  ASSERT_TRUE(buttonAd->activeSelf());
  EXPECT_EQ(CoinsShown(), "105");
  // Other rewards on the channel are someone else's.
  rewardAdWatched->Raise({kelvash::ads::AdType::RewardedVideo, kelvash::ads::RewardType::AddFreeCoins, 15, ""});
  EXPECT_TRUE(buttonAd->activeSelf());
  EXPECT_EQ(save().coins, 105);

  // The count is compared with this earlier value, so the check covers just the sound made by the
  // reward.
  const int unlocks = Plays("unlock");
  // An amount that differs from the level's 5 coins, so a payment taken from the ad would end at
  // some other balance than 110.
  ads->SetRewardAmount(2.9);
  // Only asks for the ad. The button stays and the coins are unpaid until the reward comes back
  // over the channel during Pump.
  panel->WatchAdForCoins();
  EXPECT_EQ(RewardedAdsAsked(), 1);
  Pump();  // the ad shows, grants its reward, and the manager announces it
  EXPECT_FALSE(buttonAd->activeSelf());
  EXPECT_EQ(save().coins, 110) << "the level's coins again, not the ad's amount";
  EXPECT_EQ(Plays("unlock"), unlocks + 1);
  EXPECT_TRUE(GainShowing());
  EXPECT_EQ(Count(Earn(5)), 2);
  auto onDisk = kelvash::serialization::DataSerializer().Load(data / "01bdf2e457674.bin");
  ASSERT_NE(onDisk, nullptr);
  EXPECT_EQ(onDisk->coins, 110);
  EXPECT_EQ(announced.back(), (std::pair<int, int>{8, 110})) << "the doubled coins are announced too";
  // The count-up takes about one second, so by now the counter has reached its total and the
  // marker is hidden again.
  Seconds(1.1f);
  EXPECT_EQ(CoinsShown(), "110");
  EXPECT_FALSE(GainShowing());

  // A second double-coins reward (a double tap, a late callback) pays nothing.
  rewardAdWatched->Raise(
      {kelvash::ads::AdType::RewardedInterstitial, kelvash::ads::RewardType::EndGameDoubleCoins, 7, ""});
  // The repeated reward carries 7, so a payment of either amount would show: 115 for the level's
  // coins, 117 for the ad's.
  EXPECT_EQ(save().coins, 110) << "one paid ad per panel";
  EXPECT_EQ(Count(Earn(5)), 2);
  EXPECT_FALSE(GainShowing());
}

// Coins near the top of what the balance counts stop there: the level's
// coins and the double-coins ad never wrap the balance round to a negative one.
struct TopCase {
  int coins;
  int afterLevel, afterAd;
};

class CoinsAtTheTop : public EndPanelTest, public ::testing::WithParamInterface<TopCase> {};

TEST_P(CoinsAtTheTop, ALevelEndAndItsAdAddUpToTheLargestBalanceAndStay) {
  const auto c = GetParam();
  Play(7, 10);
  // Set on the live save after Play, which starts every level with 100 coins. The panel must
  // therefore add to the balance it finds at the level end, not to one remembered from its start.
  save().coins = c.coins;
  FindLastWord();
  EXPECT_EQ(save().coins, c.afterLevel);
  Seconds(6);
  ASSERT_TRUE(buttonAd->activeSelf());
  panel->WatchAdForCoins();
  Pump();
  EXPECT_EQ(save().coins, c.afterAd);
  auto onDisk = kelvash::serialization::DataSerializer().Load(data / "01bdf2e457674.bin");
  ASSERT_NE(onDisk, nullptr);
  EXPECT_EQ(onDisk->coins, c.afterAd);
  Seconds(1.1f);
  // The counter must stop at the capped balance as well, not at the old total plus 5.
  EXPECT_EQ(CoinsShown(), std::to_string(c.afterAd));
}

// 2147483647 for the usual 32-bit int. Adding beyond it is undefined behaviour for a signed type,
// so the limit has to be applied before the sum is made.
constexpr int kMostCoins = std::numeric_limits<int>::max();
// The cases run from full payments to none. From 10 below the top both payments fit exactly; from
// 7 below, the level pays 5 and the ad just the remaining 2; from 2 below, the level pays 2 and
// the ad nothing; at the top neither changes the balance.
INSTANTIATE_TEST_SUITE_P(Balances, CoinsAtTheTop,
                         ::testing::Values(TopCase{kMostCoins - 10, kMostCoins - 5, kMostCoins},
                                           TopCase{kMostCoins - 7, kMostCoins - 2, kMostCoins},
                                           TopCase{kMostCoins - 2, kMostCoins, kMostCoins},
                                           TopCase{kMostCoins, kMostCoins, kMostCoins}));

// The ads flag takes away the interstitial only, never the double-coins ad.
TEST_F(EndPanelTest, WithTheAdsFlagOffTheDoubleCoinsAdStillShowsAndPays) {
  // Level 7 would show an interstitial under the standard values, as the decision table has it, so
  // the count of 0 below is due to the flag alone.
  Play(7, 10, /*foundAtStart=*/false, /*adsFlag=*/false);
  FindLastWord();
  EXPECT_EQ(InterstitialsShown(), 0);
  Seconds(6);
  ASSERT_TRUE(buttonAd->activeSelf());
  panel->WatchAdForCoins();
  Pump();
  EXPECT_EQ(save().coins, 110);
  EXPECT_FALSE(buttonAd->activeSelf());
  EXPECT_EQ(Count(Earn(5)), 2);
}

// --- The end animation ---

TEST_F(EndPanelTest, TheEndAnimationKeepsItsTimeline) {
  Play(7, 10);
  FindLastWord();
  // Read before any frame has run, so the 15 units of sliding are measured from where the parts
  // stood when the level ended.
  const float topY = hideTop->position().y, downY = hideDown->position().y;
  struct Moment {
    float at;  // seconds after the found word
    const char* what;
    std::function<bool()> done;
  };
  // Each condition describes a state that is reached at its moment and not before, since the loop
  // checks it on both sides of that time. A condition that is already true early, such as an
  // object that starts active, would fail.
  const std::vector<Moment> moments{
      {1.0f, "the title, check mark and buttons show (at scale 0)",
       [&] { return title->gameObject()->activeSelf() && checkMark->activeSelf() && buttonNext->activeSelf(); }},
      {1.7f, "the game screen has slid out",
       [&] { return Near(hideTop->position().y, topY + 15) && Near(hideDown->position().y, downY - 15); }},
      {2.1f, "the background is up", [&] { return Near(background->anchoredPosition.y, 0); }},
      {2.2f, "the title bar is down", [&] { return Near(imageTop->anchoredPosition.y, 0); }},
      {2.6f, "the check mark is in", [&] { return Near(checkMark->transform.localScale.x, 1); }},
      {3.1f, "the title is in", [&] { return Near(title->gameObject()->transform.localScale.x, 1); }},
      {3.6f, "the coins badge is in and the coins count up",
       [&] { return Near(coinsWon->transform.localScale.x, 1) && GainShowing(); }},
      {4.1f, "the double-coins button starts with a plop", [&] { return Plays("plop") == 1; }},
      {4.5f, "the double-coins button is in", [&] { return Near(buttonAd->transform.localScale.x, 1); }},
      {4.6f, "the counter reaches the paid total", [&] { return CoinsShown() == "105" && !GainShowing(); }},
      {4.9f, "the next button is in after a second plop",
       [&] { return Near(buttonNext->transform.localScale.x, 1) && Plays("plop") == 2; }},
  };
  // Holds the time reached since the found word, so each wait is just the remaining difference.
  // The first moment, at 1.0, is checked at 0.94 and must not be done, then at 1.06 and must be;
  // the next wait is 1.64 - 1.06 = 0.58 seconds. The margin of 0.06 is a little under four frames
  // and absorbs rounding to whole frames.
  float now = 0;
  for (const auto& m : moments) {
    Seconds(m.at - 0.06f - now);
    now = m.at - 0.06f;
    EXPECT_FALSE(m.done()) << "too early: " << m.what;
    Seconds(0.12f);
    now += 0.12f;
    EXPECT_TRUE(m.done()) << "at " << m.at << " s: " << m.what;
  }
  // Checked after the whole timeline, so the clearing sound is shown to have played once overall,
  // and the maximum-level notice to have stayed hidden while a next level exists.
  EXPECT_EQ(title->text, "Level 7 cleared!");
  EXPECT_EQ(Plays("level_cleared"), 1);
  EXPECT_FALSE(notice->gameObject()->activeSelf());
}

}  // namespace
