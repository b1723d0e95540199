// The coin counters, the flying coins and the free-coins button, on a started
// game (save manager, sounds) with the widgets on a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/world.h"
#include "kelvash/ads/ads_manager.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/core/game_events.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/coin_collect_animation.h"
#include "kelvash/ui/coins_displayer.h"
#include "kelvash/ui/free_coins_button.h"
#include "services/testing/scripted_ads.h"
#include "support/ads_flow.h"
#include "support/failing_saves.h"
#include "support/play_fixture.h"

namespace {

using kelvash::ads::AdType;
using kelvash::ads::RewardType;
using kelvash::ads::RewardTypeResponse;
using kelvash::ui::CoinCollectAnimation;
using kelvash::ui::CoinsDisplayer;
using kelvash::ui::FreeCoinsButton;

// Start registers one sound for each of these names, and Plays looks a sound up by the same name,
// so a test can only count sounds listed here.
const std::vector<std::string> kSounds = {"coins_collected_many", "coin_collected", "unlock"};

// Turns the raw pointer a set-up returns into the Ref the widget fields take. The object must
// already be owned by a shared_ptr, or shared_from_this throws; the cast brings the pointer back
// to the widget's own type.
template <class T>
engine::Ref<T> RefOf(T* p) {
  // A null pointer gives an empty Ref.
  return p ? engine::Ref<T>(std::static_pointer_cast<T>(p->shared_from_this())) : engine::Ref<T>();
}

// Common ground of the tests here: Start puts a coin total on disk and brings the game up with the
// test's widgets, then the helpers read the label, the play counts, the record in memory and the
// file on disk.
class CoinsTest : public test::PlayFixture {
 protected:
  // Starts the game with `coins` saved; `build` adds the test's widgets under
  // the canvas.
  void Start(int coins, std::function<void(engine::World&, engine::GameObject* canvas)> build) {
    // The save is written before StartUp, so the chosen total is what the starting game finds on
    // disk.
    kelvash::serialization::SaveData s;
    s.coins = coins;
    WriteSave(s);
    StartUp([&](engine::World& w) {
      w.CreateObject("AudioManager")->AddComponent<kelvash::audio::AudioManager>([](kelvash::audio::AudioManager& m) {
        auto mixer = std::make_shared<engine::AudioMixer>();
        mixer->groups = {std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"})};
        m.mixer = mixer;
        for (auto& name : kSounds) {
          kelvash::audio::Sound sound;
          sound.name = name;
          sound.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{name, "sounds/" + name + ".wav"});
          m.sounds.push_back(sound);
        }
      });
      // The canvas carries a RectTransform because the widgets below it are placed by anchors
      // relative to their parent.
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      canvas->AddComponent<engine::RectTransform>();
      // The test's own widgets come last, when the audio manager and the canvas exist.
      build(w, canvas);
    });
  }
  // Needs a started game, since it goes through the audio manager's instance and each sound's
  // source.
  int Plays(const std::string& name) {
    for (auto& s : kelvash::audio::AudioManager::Instance()->sounds)
      if (s.name == name) return s.source->playCount();
    // An unregistered name gives -1, so a misspelt one cannot pass for a sound that was not
    // played.
    return -1;
  }
  // Both anchors are set to one point, so `at` is an offset from that point of the parent. Anchor
  // {1, 1} with {-100, -50} puts the pivot 100 points left of and 50 below the top-right corner.
  engine::GameObject* Rect(engine::World& w, const std::string& name, engine::GameObject* parent, engine::Vec2 anchor,
                           engine::Vec2 at) {
    auto* o = w.CreateObject(name, parent);
    o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
      r.anchorMin = r.anchorMax = anchor;
      r.anchoredPosition = at;
    });
    return o;
  }
  engine::Text* Label(engine::World& w, const std::string& name, engine::GameObject* parent) {
    return Rect(w, name, parent, {0.5f, 0.5f}, {})->AddComponent<engine::Text>();
  }
  // A counter: its total, and a gain marker 80 points below where it rises to.
  CoinsDisplayer* Counter(engine::World& w, engine::GameObject* canvas, float wait, bool manual) {
    // The counter is pinned to the canvas corner, while its labels and the gain marker are its
    // children and move with it.
    auto* root = Rect(w, "Coins", canvas, {1, 1}, {-100, -50});
    auto* total = Label(w, "Amount", root);
    auto* marker = Rect(w, "Gain", root, {0.5f, 0.5f}, {});
    // The marker is placed at -80 before the counter is added; the counter takes that as the start
    // of the rise and returns to it for each run, while 0 is where the rise ends.
    marker->transform.localPosition = {0, -80, 0};
    auto* gain = Label(w, "GainText", marker);
    // The marker starts switched off, so a test that finds it active knows that AnimateCoinsWon
    // switched it on.
    marker->SetActive(false);
    return root->AddComponent<CoinsDisplayer>([&](CoinsDisplayer& c) {
      c.textToUpdate = RefOf(total);
      c.toAnimate = RefOf(marker);
      c.amountwonText = RefOf(gain);
      c.waitTimeBeforeUpdate = wait;
      c.manualUpdate = manual;
    });
  }
  static std::string Shown(CoinsDisplayer* c) { return c->textToUpdate->text; }
  // Dereferences the instance without a check, so it may be used only after Start.
  kelvash::serialization::SaveManager& saves() { return *kelvash::serialization::SaveManager::Instance(); }
  // This is the manager's live record, not a copy: a change made through it is what the next
  // SaveGame writes, and until then no event tells the counters about it.
  std::shared_ptr<kelvash::serialization::SaveData> saved() { return saves().GetSavedData(); }
  // Reads the file anew through a separate serializer, so it gives the total of the last save that
  // reached the disk, whatever the record in memory holds by now.
  int coinsOnDisk() {
    return kelvash::serialization::DataSerializer().Load(saves().GetSavePath(false))->coins;
  }
};

// ---- following and manual counters ----------------------------------------

struct FollowCase {
  const char* name;
  // Becomes waitTimeBeforeUpdate, the seconds between an event and the change of the label.
  float wait;
  bool manual;
  // The shown text after each step: at start, then after each timed step.
  std::vector<std::string> shown;
};

class CounterFollowsTheSave : public CoinsTest, public ::testing::WithParamInterface<FollowCase> {};

// Saves with the event at 0 s (100 coins) and 0.1 s (110); the record changes
// to 120 at 0.3 s without an event and to 130 at 0.55 s. Samples at 0, 0.05,
// 0.45, 0.52, 0.58 and 0.7 s.
TEST_P(CounterFollowsTheSave, ShowsEachSavedTotalAfterItsDelay) {
  const auto& c = GetParam();
  CoinsDisplayer* counter = nullptr;
  Start(40, [&](engine::World& w, engine::GameObject* canvas) { counter = Counter(w, canvas, c.wait, c.manual); });
  // 0.6 s is longer than the longest wait among the cases, 0.5 s.
  Seconds(0.6f);  // past the update the start-up's load event scheduled
  std::vector<std::string> shown{Shown(counter)};
  // ASSERT_TRUE leaves only the function it stands in, here the lambda, so a failed save is
  // reported while the test body goes on.
  auto saveWithEvent = [&](int coins) {
    saved()->coins = coins;
    ASSERT_TRUE(saves().SaveGame(true));
  };
  const double t0 = world.time().time;
  // Steps whole frames up to the first one at or past t. The small tolerance accepts a clock that
  // reads 0.0499999 for 0.05, where a plain comparison would run one frame too many.
  auto until = [&](double t) {
    while (world.time().time - t0 < t - 1e-6) Frames(1);
  };
  saveWithEvent(100);
  // Taken in the same frame as the save: with no wait the label already reads 100, with half a
  // second it still reads 40.
  shown.push_back(Shown(counter));
  until(0.05);
  shown.push_back(Shown(counter));
  until(0.1);
  saveWithEvent(110);
  until(0.3);
  // No save follows, so the counter without a wait never shows 120. The delayed update of the
  // first save is still pending and reads the record when it lands at 0.5 s, which is how 120 gets
  // on the label.
  saved()->coins = 120;
  until(0.45);
  shown.push_back(Shown(counter));
  until(0.52);
  shown.push_back(Shown(counter));
  until(0.55);
  // This falls between the two delayed updates, at 0.5 and 0.6 s. The sample at 0.58 s must
  // therefore still read 120, and only the one at 0.7 s reads 130.
  saved()->coins = 130;
  until(0.58);
  shown.push_back(Shown(counter));
  until(0.7);
  shown.push_back(Shown(counter));
  EXPECT_EQ(shown, c.shown);
}

// The last argument names each case after its name field; googletest needs these names unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Counters, CounterFollowsTheSave,
    ::testing::Values(
        // At once: each event shows the total it carries.
        FollowCase{"AtOnce", 0, false, {"40", "100", "100", "110", "110", "110", "110"}},
        // Half a second: the two delayed updates land at 0.5 and 0.6 s, each
        // showing the total of its own moment, not of its event.
        FollowCase{"HalfASecond", 0.5f, false, {"40", "40", "40", "40", "120", "120", "130"}},
        // Manual: only its owner changes it; it never even shows the start total.
        FollowCase{"Manual", 0.5f, true, {"", "", "", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoinsTest, AHiddenCounterKeepsFollowingAndADestroyedOneLetsGo) {
  CoinsDisplayer* counter = nullptr;
  Start(40, [&](engine::World& w, engine::GameObject* canvas) { counter = Counter(w, canvas, 0.5f, false); });
  Frames(1);
  // The handler counts are taken while the counter is connected, to be compared after its end.
  // This local hides the fixture's saved(), so the record is reached through this-> from here on.
  const size_t saved = saves().OnGameSaved.size();
  const size_t loaded = saves().OnSaveLoaded.size();
  counter->gameObject()->SetActive(false);
  this->saved()->coins = 90;
  ASSERT_TRUE(saves().SaveGame(true));
  // Longer than the counter's half-second wait, so the delayed update has had time to land
  // although the object is off.
  Seconds(0.6f);
  EXPECT_EQ(Shown(counter), "90") << "a closed panel's counter is current when it opens again";

  this->saved()->coins = 95;
  ASSERT_TRUE(saves().SaveGame(true));  // its delayed update is pending when it goes
  // The label is held directly because the counter is about to go. Only the counter component is
  // destroyed; the label sits on a child object and stays readable.
  auto* text = counter->textToUpdate.get();
  world.Destroy(counter);
  Frames(1);
  // Exactly one handler fewer on each channel: the counter took its own away and left the others
  // connected.
  EXPECT_EQ(saves().OnGameSaved.size(), saved - 1);
  EXPECT_EQ(saves().OnSaveLoaded.size(), loaded - 1);
  Seconds(0.6f);
  EXPECT_EQ(text->text, "90") << "the update pending at its end is dropped";
  this->saved()->coins = 99;
  ASSERT_TRUE(saves().SaveGame(true));
  EXPECT_EQ(text->text, "90");
}

TEST_F(CoinsTest, TheGainMarkerRisesThenTheSavedTotalOfThatMomentShows) {
  CoinsDisplayer* counter = nullptr;
  // A manual counter ignores save events, so a new total on the label can only come from the calls
  // made below.
  Start(100, [&](engine::World& w, engine::GameObject* canvas) { counter = Counter(w, canvas, 0, true); });
  Frames(1);
  auto* marker = counter->toAnimate.get();
  // A manual counter does not show the start total by itself, so the test gives it the old total
  // of 100.
  counter->ChangeDisplayedCoins(100);
  marker->transform.localPosition = {0, -10, 0};  // left higher by an earlier run
  counter->AnimateCoinsWon(30);
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_EQ(counter->amountwonText->text, "+30");
  EXPECT_FLOAT_EQ(marker->transform.localPosition.y, -80) << "back at its place of creation";
  Seconds(0.5f);
  // Out-quart leaves (1 - 0.5)^4 = 1/16 of the way at half time, so 5 of the 80 points remain and
  // the marker is near -5.
  EXPECT_NEAR(marker->transform.localPosition.y, -80 * std::pow(0.5f, 4), 0.5f) << "out-quart: most of the way at half time";
  saved()->coins = 250;  // the end panel paid meanwhile
  // The sound belongs to the end of the rise, so halfway through it has not been played.
  EXPECT_EQ(Plays("coins_collected_many"), 0);
  // 1.05 s after the call, just past the end of the one-second rise.
  Seconds(0.55f);
  EXPECT_FALSE(marker->activeSelf());
  EXPECT_EQ(Shown(counter), "250") << "the saved total, not the old total plus 30";
  EXPECT_EQ(Plays("coins_collected_many"), 1);
}

// ---- flying coins ----------------------------------------------------------

TEST_F(CoinsTest, FourCoinsLandOnTheCounterAtItsLaidOutPlaceOneAfterAnother) {
  CoinCollectAnimation* animation = nullptr;
  engine::GameObject* counter = nullptr;
  std::vector<engine::GameObject*> coins;
  Start(40, [&](engine::World& w, engine::GameObject* canvas) {
    // The counter sits in the top-right corner; the coins start mid-screen.
    counter = Rect(w, "Counter", canvas, {1, 1}, {-100, -60});
    auto* row = Rect(w, "Reward", canvas, {0.5f, 0.5f}, {0, -200});
    auto* label = Label(w, "Counter+", row);
    std::vector<engine::Ref<engine::Image>> images;
    for (int i = 0; i < 4; ++i) {
      // The four coins stand at -90, -30, 30 and 90, evenly spread about the middle of the row.
      auto* coin = Rect(w, "Coin_" + std::to_string(i), row, {0.5f, 0.5f}, {i * 60.0f - 90, 0});
      coins.push_back(coin);
      images.push_back(RefOf(coin->AddComponent<engine::Image>()));
    }
    animation = row->AddComponent<CoinCollectAnimation>([&](CoinCollectAnimation& a) {
      a.counterToUpdate = RefOf(label);
      a.coins = images;
      a.destination = RefOf(counter);
    });
    // The row stays off while the game starts, so the animation does not begin before the test
    // notes the time.
    row->SetActive(false);
  });
  // The coins are compared with the counter in world positions, because the two hang under
  // different parents with different anchors.
  const engine::Vec3 target = counter->position();
  // 720 x 1280 canvas, 100 points a unit, origin in the middle: the pivot
  // 100 and 60 points in from the top-right corner.
  EXPECT_NEAR(target.x, 2.6f, 1e-3f);
  // Half the canvas is 360 by 640 points, which gives (360 - 100) / 100 = 2.6 across and (640 -
  // 60) / 100 = 5.8 up.
  EXPECT_NEAR(target.y, 5.8f, 1e-3f);

  const double t0 = world.time().time;
  animation->gameObject()->SetActive(true);  // it runs from here
  std::vector<double> landings;
  std::vector<std::string> labels;
  // The last landing is due at 1.2 s; the rest of the time would reveal a fifth change of the
  // count.
  while (world.time().time - t0 < 1.5) {
    // The count is compared around single frames, which fixes each landing to one frame. Two coins
    // landing in the same frame would add one entry only and fail the size check below.
    const int before = animation->count;
    Frames(1);
    if (animation->count != before) {
      landings.push_back(world.time().time - t0);
      labels.push_back(animation->counterToUpdate->text);
    }
  }
  // An assertion rather than an expectation, since the loop below indexes four landings.
  ASSERT_EQ(landings.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("coin " + std::to_string(i));
    // Landings are due at 0.3, 0.6, 0.9 and 1.2 s, with one and a half frames of tolerance, 0.025
    // s.
    EXPECT_NEAR(landings[i], 0.3 * (i + 1), 1.5 / 60);
    EXPECT_FALSE(coins[i]->activeSelf()) << "hidden once landed";
    const engine::Vec3 at = coins[i]->position();
    EXPECT_NEAR(at.x, target.x, 1e-3f);
    EXPECT_NEAR(at.y, target.y, 1e-3f);
  }
  // The label goes up by one with each landing, from +6 after the first coin to +9 after the
  // fourth.
  EXPECT_EQ(labels, (std::vector<std::string>{"+6", "+7", "+8", "+9"}));
  EXPECT_EQ(Plays("coin_collected"), 4);
}

// ---- free coins -----------------------------------------------------------

struct RefreshCase {
  const char* name;
  int coins;
  bool shown;
};

class FreeCoinsRefresh : public CoinsTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(FreeCoinsRefresh, ShownExactlyWhileTheTotalIsAtMostMinCoins) {
  FreeCoinsButton* button = nullptr;
  Start(GetParam().coins, [&](engine::World& w, engine::GameObject* canvas) {
    button = Rect(w, "FreeCoins", canvas, {0, 0}, {})->AddComponent<FreeCoinsButton>();
  });
  // The button is first put in the state opposite to the expected one, so Refresh has to act for
  // the check to pass: at 70 coins it starts off and must come on, at 71 it starts on and must go
  // off.
  button->gameObject()->SetActive(!GetParam().shown);
  button->Refresh();
  EXPECT_EQ(button->gameObject()->activeSelf(), GetParam().shown);
  button->OnWordFound();
  EXPECT_FALSE(button->gameObject()->activeSelf()) << "a found word hides it whatever the total";
}

// 70 and 71 stand on either side of the limit: the highest total that still shows the button and
// the first that hides it.
INSTANTIATE_TEST_SUITE_P(Totals, FreeCoinsRefresh,
                         ::testing::Values(RefreshCase{"None", 0, true}, RefreshCase{"Seventy", 70, true},
                                           RefreshCase{"SeventyOne", 71, false}, RefreshCase{"Many", 500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GrantCase {
  const char* name;
  int coins;
  RewardTypeResponse response;
  // The total in memory. What the disk should hold is derived from it in the test, because the two
  // differ when the save fails.
  int coinsAfter;
  bool popUp;         // the "+N" text shows
  bool buttonShown;   // right after the response
  bool saveFails = false;  // the disk is full: the coins stay in memory only
};

class FreeCoinsGrant : public CoinsTest, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(FreeCoinsGrant, PaysSavesAndPopsOnlyForFreeCoins) {
  const auto& c = GetParam();
  FreeCoinsButton* button = nullptr;
  engine::Text* pop = nullptr;
  CoinsDisplayer* counter = nullptr;
  Start(c.coins, [&](engine::World& w, engine::GameObject* canvas) {
    // Automatic and without a wait, so the label shows the effect of a save as soon as
    // OnRewardUnlocked returns.
    counter = Counter(w, canvas, 0, false);
    auto* root = Rect(w, "FreeCoins", canvas, {0, 0}, {});
    // The pop-up hangs under the canvas, not under the button, so hiding the button does not take
    // it along.
    pop = Label(w, "FreeCoinsText", canvas);
    pop->gameObject()->SetActive(false);
    button = root->AddComponent<FreeCoinsButton>([&](FreeCoinsButton& b) { b.freeCoinsText = RefOf(pop); });
  });
  Frames(1);
  // Drops what the start logged, so that only error lines from the grant are counted.
  log.Clear();
  {
    // The optional is filled only for the failing case and ends with this block, so the failing
    // saves surround the one call and nothing after it.
    std::optional<test::FailingSaves> fullDisk;
    if (c.saveFails) fullDisk.emplace();
    button->OnRewardUnlocked(c.response);
  }
  // After a failed save the file keeps the total Start wrote: with 60 coins and a grant of 15,
  // memory holds 75 while the disk and the counter stay at 60.
  const int onDisk = c.saveFails ? c.coins : c.coinsAfter;
  EXPECT_EQ(saved()->coins, c.coinsAfter);
  EXPECT_EQ(coinsOnDisk(), onDisk);
  EXPECT_EQ(Shown(counter), std::to_string(onDisk)) << "counters follow the save";
  EXPECT_EQ(test::SaveErrorLines(log), c.saveFails ? 1u : 0u) << "a failed save is logged once";
  EXPECT_EQ(button->gameObject()->activeSelf(), c.buttonShown);
  EXPECT_EQ(pop->gameObject()->activeSelf(), c.popUp);
  EXPECT_EQ(Plays("unlock"), c.popUp ? 1 : 0);
  // The remaining checks follow the pop-up's growing and shrinking, which happen only for free
  // coins.
  if (!c.popUp) return;
  EXPECT_EQ(pop->text, "+15");
  EXPECT_FLOAT_EQ(pop->gameObject()->transform.localScale.x, 0);
  Seconds(1.5f);
  // By 1.5 s the text has grown from nothing to full size.
  EXPECT_NEAR(pop->gameObject()->transform.localScale.x, 1, 1e-4f);
  Seconds(0.75f);
  // At 2.25 s the shrinking is half done. In-quint has covered 0.5^5 = 0.03125 of the way by then,
  // so the scale is still about 0.969.
  const float inQuintHalf = 1 - std::pow(0.5f, 5);
  EXPECT_NEAR(pop->gameObject()->transform.localScale.x, inQuintHalf, 0.02f);
  EXPECT_TRUE(pop->gameObject()->activeSelf());
  Seconds(0.8f);
  EXPECT_FALSE(pop->gameObject()->activeSelf()) << "hidden again 3 s after the grant";
  // A grant at 60 coins leaves 75, above the limit of 70, and the button is still shown; only
  // Refresh or a found word would hide it.
  EXPECT_EQ(button->gameObject()->activeSelf(), c.buttonShown) << "the grant does not recompute the button";
}

// The hint and double-coins responses carry amounts of 15 and 5, yet the total stays as it was.
// They only make the button check the total again, which hides it at 71 and keeps it at 70.
INSTANTIATE_TEST_SUITE_P(
    Responses, FreeCoinsGrant,
    ::testing::Values(
        GrantCase{"FreeCoinsAt60", 60, {AdType::RewardedVideo, RewardType::AddFreeCoins, 15, ""}, 75, true, true},
        GrantCase{"HintAt71Refreshes", 71, {AdType::Interstitial, RewardType::UnlockHint, 15, "34"}, 71, false, false},
        GrantCase{"DoubleCoinsAt70Refreshes",
                  70,
                  {AdType::RewardedInterstitial, RewardType::EndGameDoubleCoins, 5, ""},
                  70,
                  false,
                  true},
        // A balance near the top stops there instead of wrapping round to a negative one.
        GrantCase{"FreeCoinsNearTheTopStopThere",
                  std::numeric_limits<int>::max() - 3,
                  {AdType::RewardedVideo, RewardType::AddFreeCoins, 15, ""},
                  std::numeric_limits<int>::max(),
                  true,
                  true},
        // The reward shows and sounds all the same; the coins reach the disk
        // with the next save that works.
        GrantCase{"FreeCoinsWhoseSaveFails", 60, {AdType::RewardedVideo, RewardType::AddFreeCoins, 15, ""}, 75, true,
                  true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct VideoCase {
  const char* name;
  // What the scripted ad does when it is shown: play to the end, close early or fail.
  services::ads::ScriptedAds::Show show;
  int coinsAfter;
  // The save's ads flag: off removes only the end-of-level interstitial.
  bool adsFlag = true;
};

class FreeCoinsVideo : public CoinsTest, public ::testing::WithParamInterface<VideoCase> {
 protected:
  // SetAds installs the service for the whole process, so it is taken out again before another
  // test can meet this one's script.
  void TearDown() override { services::ads::SetAds(nullptr); }
};

// The button, the ads manager and the reward channel wired as the scene
// does: the video's reward reaches the button through RewardAdWatched.
TEST_P(FreeCoinsVideo, PaysFifteenOnlyWhenTheVideoGrantsItsReward) {
  auto ads = std::make_shared<services::ads::ScriptedAds>(services::ads::MainThreadExecutor(world.mainThread().poster()));
  // The script is set and the service installed before Start, because the ads manager built there
  // begins loading ads during start-up.
  ads->SetShow(services::ads::AdKind::RewardedVideo, GetParam().show);
  services::ads::SetAds(ads);
  auto channel = std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
  std::vector<RewardTypeResponse> raised;
  // A second listener beside the button's own, so the test sees the response itself and not only
  // the coins it led to.
  channel->Register([&](RewardTypeResponse r) { raised.push_back(r); });
  FreeCoinsButton* button = nullptr;
  Start(60, [&](engine::World& w, engine::GameObject* canvas) {
    w.CreateObject("AdsManager")->AddComponent<kelvash::ads::AdsManager>([&](kelvash::ads::AdsManager& m) {
      m.RewardAdWatched = channel;
      auto settings = std::make_shared<kelvash::setting::GameSettings>();
      test::SetAdUnits(*settings);
      m.gameSettings = settings;
    });
    auto* root = Rect(w, "FreeCoins", canvas, {0, 0}, {});
    button = root->AddComponent<FreeCoinsButton>();
    root->AddComponent<kelvash::core::RewardTypeResponseGameEventListener>(
        [&](kelvash::core::RewardTypeResponseGameEventListener& l) {
          l.channel = channel;
          auto target = RefOf(button);
          // The handler keeps a Ref and asks it for the button at each event, so a response that
          // arrives after the button is gone does nothing.
          l.response = {[target](RewardTypeResponse r) {
            if (auto* b = target.get()) b->OnRewardUnlocked(r);
          }};
        });
  });
  test::SettleAds(world, *ads);  // the manager's start-up loads
  // Makes sure the start-up loads paid nothing, so that any change below comes from WatchAd.
  ASSERT_EQ(saved()->coins, 60);
  // The flag is changed after the start and before the video is asked for, to show that a rewarded
  // video pays with the flag off as well.
  saved()->userInfo->ads = GetParam().adsFlag;
  button->WatchAd();
  test::SettleAds(world, *ads);
  EXPECT_EQ(saved()->coins, GetParam().coinsAfter);
  EXPECT_EQ(coinsOnDisk(), GetParam().coinsAfter);
  // A total still at 60 marks the cases without a reward. The channel must then be silent too, not
  // merely carry a response that pays nothing.
  if (GetParam().coinsAfter == 60) {
    EXPECT_TRUE(raised.empty());
  } else {
    // Exactly one response: a second would pay again and leave 90 instead of 75.
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].adType, AdType::RewardedVideo);
    EXPECT_EQ(raised[0].rewardType, RewardType::AddFreeCoins);
    EXPECT_EQ(raised[0].amount, 15);
    EXPECT_EQ(raised[0].coords, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Videos, FreeCoinsVideo,
                         ::testing::Values(VideoCase{"Watched", services::ads::ScriptedAds::Show::Complete, 75},
                                           VideoCase{"ClosedEarly", services::ads::ScriptedAds::Show::CloseEarly, 60},
                                           VideoCase{"FailedToShow", services::ads::ScriptedAds::Show::Fail, 60},
                                           VideoCase{"WatchedWithTheAdsFlagOff",
                                                     services::ads::ScriptedAds::Show::Complete, 75, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
