// The daily rewards and the gift by the local calendar, in the Paris time
// zone: the run of days across month ends and daylight-saving changes, the
// claims, the gift at local midnight, and a clock set back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <clocale>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/gift/daily_rewards.h"
#include "kelvash/gift/gift_handler.h"
#include "kelvash/serialization/clock.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/serialization/save_manager.h"
#include "services/analytics.h"
#include "services/calendar.h"
#include "services/testing/recording_analytics.h"
#include "services/testing/scripted_calendar.h"
#include "support/failing_saves.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono;
using kelvash::serialization::DailyRewardSaveData;
using kelvash::serialization::DailyRewardsSaveData;
using kelvash::serialization::SaveData;
using kelvash::serialization::SaveManager;

// Paris wall-clock time to the instant it names (CET or CEST by the date).
sys_seconds Paris(int y, unsigned m, unsigned d, int h, int min) {
  // The tm fields count years from 1900 and months from 0, so 27 October 2024 goes in as 124 and
  // 9. mktime reads them in the process's own time zone, so the result is Paris time only once the
  // fixture has set TZ.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = h;
  tm.tm_min = min;
  // With -1, mktime works out itself whether summer time holds on that date. A fixed 0 or 1 would
  // put the dates of the other season one hour off.
  tm.tm_isdst = -1;
  return sys_seconds{seconds{std::mktime(&tm)}};
}

// Every test here runs in Paris time, on the scripted calendar.
class ParisCalendar : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string before setenv runs, because setenv may overwrite what
    // getenv's pointer refers to. An unset TZ leaves the optional empty, and TearDown then unsets
    // it again instead of setting an empty zone.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    services::calendar::SetCalendar(calendar);
  }
  void TearDown() override {
    // The calendar and the zone belong to the whole process, so both are put back here; otherwise
    // later tests would go on with this one's settings.
    services::calendar::SetCalendar(nullptr);
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  // This moves the clock and nothing else. A panel on screen is not told, so a test that wants a
  // new day calls At and then Open.
  void At(int y, unsigned m, unsigned d, int h, int min) { calendar->instant = Paris(y, m, d, h, min); }

  // The fixture keeps its own share of the calendar it installs, so At can go on changing the
  // instant that the game reads.
  std::shared_ptr<services::calendar::ScriptedCalendar> calendar =
      std::make_shared<services::calendar::ScriptedCalendar>();

 private:
  std::optional<std::string> savedTz_;
};

using Days = std::vector<std::pair<std::string, bool>>;

// One row: the run of days as saved, the moment the game is opened, whether the update must report
// a change, and the run it must leave. In each row the result is true exactly when the two runs
// differ.
struct RunCase {
  const char* name;
  Days before;
  int y;
  unsigned m, d;
  int h, min;  // opened then, Paris time
  bool result;
  Days after;
};

// Taking the parameter through WithParamInterface lets the rows share the fixture that sets the
// Paris zone; TestWithParam would bring a second Test base.
class RunOfDays : public ParisCalendar, public ::testing::WithParamInterface<RunCase> {};

// Each row makes a single update and compares the whole list, so a day wrongly kept, added or
// claimed shows up.
TEST_P(RunOfDays, ComparesCalendarDatesNotHours) {
  const auto& c = GetParam();
  At(c.y, c.m, c.d, c.h, c.min);
  DailyRewardsSaveData run;
  for (const auto& [date, claimed] : c.before) run.rewards->push_back(std::make_shared<DailyRewardSaveData>(date, claimed));
  EXPECT_EQ(run.UpdateDailyData(), c.result);
  Days got;
  // A day without a date turns into a text that matches no row, so the test fails with a readable
  // difference instead of reading an empty optional.
  for (const auto& day : *run.rewards) got.emplace_back(day->date.value_or("<none>"), day->claimed);
  EXPECT_EQ(got, c.after);
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure;
// without it the struct would be shown as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The rows fix these rules: one calendar day on, today is added unclaimed, whether or not the day
// before was claimed. On the same day or an earlier one nothing changes. Two or more days on, the
// list shrinks to today alone. The day after eight claimed days also starts a new list.
INSTANTIATE_TEST_SUITE_P(
    Paris, RunOfDays,
    ::testing::Values(
        // A 25-hour day: 48.5 hours from the start of the last day, one day apart.
        RunCase{"AfterTheAutumnChangeLateEvening", {{"2024-10-27", true}}, 2024, 10, 28, 23, 30, true,
                {{"2024-10-27", true}, {"2024-10-28", false}}},
        // A 23-hour day: 23.5 hours, still the next day.
        RunCase{"AfterTheSpringChangeJustPastMidnight", {{"2024-03-31", true}}, 2024, 4, 1, 0, 30, true,
                {{"2024-03-31", true}, {"2024-04-01", false}}},
        RunCase{"OnTheSpringChangeDayItself", {{"2024-03-30", true}}, 2024, 3, 31, 3, 0, true,
                {{"2024-03-30", true}, {"2024-03-31", false}}},
        RunCase{"SameDayLate", {{"2024-10-27", false}}, 2024, 10, 27, 23, 59, false, {{"2024-10-27", false}}},
        // Exactly 48 hours: the 9th was missed.
        RunCase{"MidnightTwoDaysOn", {{"2024-03-08", true}}, 2024, 3, 10, 0, 0, true, {{"2024-03-10", false}}},
        RunCase{"AcrossAMonthEnd", {{"2024-01-31", true}}, 2024, 2, 1, 8, 0, true,
                {{"2024-01-31", true}, {"2024-02-01", false}}},
        RunCase{"LeapDayMissed", {{"2024-02-28", true}}, 2024, 3, 1, 8, 0, true, {{"2024-03-01", false}}},
        RunCase{"NoLeapDay", {{"2023-02-28", true}}, 2023, 3, 1, 8, 0, true,
                {{"2023-02-28", true}, {"2023-03-01", false}}},
        RunCase{"AcrossTheYearEnd", {{"2024-12-31", false}}, 2025, 1, 1, 0, 5, true,
                {{"2024-12-31", false}, {"2025-01-01", false}}},
        RunCase{"ClockSetBack", {{"2024-05-09", true}, {"2024-05-10", true}}, 2024, 5, 8, 12, 0, false,
                {{"2024-05-09", true}, {"2024-05-10", true}}},
        RunCase{"FullAndClaimedStartsOver",
                {{"2024-05-01", true}, {"2024-05-02", true}, {"2024-05-03", true}, {"2024-05-04", true},
                 {"2024-05-05", true}, {"2024-05-06", true}, {"2024-05-07", true}, {"2024-05-08", true}},
                2024, 5, 9, 9, 0, true, {{"2024-05-09", false}}}));

// The stored date is compared with today's local date: an earlier date, no date or an unreadable
// one gives the gift, while today's date or a later one refuses it.
TEST_F(ParisCalendar, TheGiftComesBackAtLocalMidnight) {
  struct Case {
    std::optional<std::string> last;
    int h, min;
    // The day of October 2024 on which the game is opened; the loop supplies the year and month.
    unsigned d;
    bool available;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 12, 0, 27, true},
      {"2024-10-27", 23, 59, 27, false},  // taken at 23:59 on the long day
      {"2024-10-27", 0, 0, 28, true},
      {"2024-10-26", 2, 30, 27, true},
      {"2024-10-28", 12, 0, 27, false},  // clock set back: not again
      {"2567-10-27", 12, 0, 27, false},  // a date from another calendar reads as far ahead
      {"garbage", 12, 0, 27, true},
  };
  for (const auto& c : cases) {
    At(2024, 10, c.d, c.h, c.min);
    kelvash::serialization::UserInfoSaveData user;
    user.lastGiftDate = c.last;
    EXPECT_EQ(user.IsGiftAvailable(), c.available) << c.last.value_or("<none>") << " at " << c.d << " " << c.h;
  }
}

TEST_F(ParisCalendar, DayTextsAreGregorianWithAsciiDigitsWhateverTheLocale) {
  // A program whose locale writes numbers otherwise must still write "2024-05-10".
  for (const char* name : {"th_TH.UTF-8", "ar_EG.UTF-8", "fa_IR.UTF-8", "C"}) {
    // setlocale gives null for a locale the machine does not have, and that name is skipped. The
    // "C" locale exists on every system, so at least one pass runs.
    if (!std::setlocale(LC_ALL, name)) continue;
    try {
      // std::locale throws for a name the C++ library does not know. The C locale is already
      // switched by then, so the checks below still run under it.
      std::locale::global(std::locale(name));
    } catch (...) {
    }
    EXPECT_EQ(kelvash::serialization::FormatDay(local_days{2024y / May / 10}), "2024-05-10") << name;
    EXPECT_EQ(kelvash::serialization::ParseDay("2024-05-10"), local_days{2024y / May / 10});
  }
  // Both the C locale and the C++ one are global to the process, so both are reset for the tests
  // that follow.
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

// --- The panels on a started game --------------------------------------------

class RewardPanels : public ParisCalendar {
 protected:
  void SetUp() override {
    // The base fixture goes first, so the zone and the calendar stand before any game is started;
    // TearDown undoes the two steps in reverse.
    ParisCalendar::SetUp();
    services::SetAnalytics(analytics);
  }
  void TearDown() override {
    services::SetAnalytics(nullptr);
    ParisCalendar::TearDown();
  }
  // A run of the game on the day set; the rewards panel with `slots` day slots
  // of 10, 20, 30 ... coins, and the gift panel.
  void Open(int slots = 8) {
    // A new World stands for a new run of the program. What one run hands to the next goes through
    // the save in dir, and pointers taken from the previous World are dead after this line.
    world = std::make_unique<engine::World>();
    test::StartGame(*world, dir.path());
    // slots is captured by value because the builder can run again after Open has returned, as it
    // does when a test loads the scene a second time.
    world->RegisterScene("Rewards", [this, slots](engine::World& w) {
      w.CreateObject("AnalyticsManager")->AddComponent<kelvash::firebase::AnalyticsManager>();
      auto* panel = w.CreateObject("DailyRewards");
      for (int i = 0; i < slots; ++i) {
        auto* slot = w.CreateObject("Day_" + std::to_string(i + 1), panel);
        auto* amount = w.CreateObject("Amount", slot)->AddComponent<engine::Text>();
        auto* done = w.CreateObject("Claimed", slot);
        auto* claim = w.CreateObject("Claim", slot);
        done->SetActive(false);
        claim->SetActive(false);
        // The callback captures the loop's locals by reference, so it has to run before this pass
        // of the loop ends.
        slot->AddComponent<kelvash::gift::DayReward>([&](kelvash::gift::DayReward& d) {
          d.amount = 10 * (i + 1);
          d.amountTxt = amount->RefTo<engine::Text>();
          d.successImage = engine::Ref<engine::GameObject>(done->shared_from_this());
          d.claimButton = engine::Ref<engine::GameObject>(claim->shared_from_this());
        });
        if (i == slots - 1) slot->SetActive(false);  // inactive slots count too
      }
      // The panel's component is added after the loop, when all its slots are in place as
      // children.
      panel->AddComponent<kelvash::gift::DailyRewards>();
      auto* gift = w.CreateObject("GiftPanel");
      auto* button = w.CreateObject("Claim", gift);
      auto* taken = w.CreateObject("ComeBackTomorrow", gift);
      taken->SetActive(false);
      auto* store = w.CreateObject("GoToStore", gift);
      store->SetActive(false);
      // The pointer is kept so that tests can claim the gift by a direct call. The builder sets it
      // anew for each World.
      giftHandler = gift->AddComponent<kelvash::gift::GiftHandler>([&](kelvash::gift::GiftHandler& g) {
        g.enableWhenGiftNotAvailable = {engine::Ref<engine::GameObject>(taken->shared_from_this())};
        g.disableWhenGiftNotAvailable = {engine::Ref<engine::GameObject>(button->shared_from_this())};
        g.enableWhenGoToStore = {engine::Ref<engine::GameObject>(store->shared_from_this())};
      });
    });
    world->LoadSceneNow("Rewards");
    // Loading builds the objects; this one frame lets their components start, so the panels are
    // filled in before a test looks at them.
    world->RunFrames(1);
  }
  // The reference belongs to the save of the current run. Tests copy the coins into an int before
  // they claim or open again, and compare with that.
  SaveData& save() { return *SaveManager::Instance()->save(); }
  // The walk includes inactive objects, since the tests look for hidden ones too. Several objects
  // are called "Claim", so `under` narrows the search to one direct parent; if more than one
  // object still matches, the last one visited is returned.
  engine::GameObject* Find(const std::string& name, const std::string& under = "") {
    engine::GameObject* found = nullptr;
    world->ForEachObject([&](engine::GameObject& o) {
      if (o.name() == name && (under.empty() || (o.parent() && o.parent()->name() == under))) found = &o;
    }, true);
    return found;
  }
  // The slot must exist, since neither lookup is checked for null.
  kelvash::gift::DayReward* Slot(int n) { return Find("Day_" + std::to_string(n))->GetComponent<kelvash::gift::DayReward>(); }
  // "claim", "done" or "-" for each slot.
  std::string Slots() {
    std::string out;
    // The loop ends at the first number without an object, so it follows whatever slot count Open
    // was given. A visible claim button is tested first and wins over the claimed picture. Each
    // word carries a trailing space, which is why the expected texts end in one.
    for (int n = 1; Find("Day_" + std::to_string(n)); ++n) {
      auto* s = Slot(n);
      out += s->claimButton.get()->activeSelf() ? "claim " : s->successImage.get()->activeSelf() ? "done " : "- ";
    }
    return out;
  }
  std::vector<std::string> Events() {
    return analytics->EventNames();
  }

  // Declared before world, so it is destroyed after it: the World is gone before its save
  // directory goes.
  test::TempDir dir;
  std::shared_ptr<services::RecordingAnalytics> analytics =
      std::make_shared<services::RecordingAnalytics>();
  std::unique_ptr<engine::World> world;
  // The World owns the handler; this pointer holds until the next Open.
  kelvash::gift::GiftHandler* giftHandler = nullptr;
};

TEST_F(RewardPanels, ThreeDaysInARowClaimOnceEachAndAnUnclaimedEarlierDayStaysClaimable) {
  // The run opens on the 26th, 27th and 28th. Slot 1 pays 10 and slot 2 pays 20, though slot 2 is
  // claimed a day late: the sum goes with the slot and not with the date of the claim.
  At(2024, 10, 26, 9, 0);
  Open();
  const int start = save().coins;
  EXPECT_EQ(Slots(), "claim - - - - - - - ");
  EXPECT_EQ(Find("Amount", "Day_3")->GetComponent<engine::Text>()->text, "x30");
  Slot(1)->ClaimReward();
  Slot(1)->ClaimReward();
  EXPECT_EQ(save().coins, start + 10) << "the second claim finds the day claimed";
  EXPECT_EQ(Slots(), "done - - - - - - - ");

  At(2024, 10, 27, 23, 30);  // the 25-hour day: not claimed
  Open();
  At(2024, 10, 28, 23, 30);
  Open();
  EXPECT_EQ(Slots(), "done claim claim - - - - - ");
  Slot(2)->ClaimReward();
  EXPECT_EQ(save().coins, start + 10 + 20);
  EXPECT_EQ(Events().back(), "claim_rwd_d3") << "the run's length when claimed";
  Slot(4)->ClaimReward();  // no day bound there
  EXPECT_EQ(save().coins, start + 30);

  // On disk, through the save's own file.
  auto onDisk = kelvash::serialization::DataSerializer().Load(dir / "01bdf2e457674.bin");
  // A fresh serializer reads the file here, so this shows that the claims reached the disk and not
  // just the save in memory.
  EXPECT_EQ(onDisk->coins, start + 30);
  EXPECT_EQ(onDisk->dailyRewardsData->rewards->size(), 3u);
}

TEST_F(RewardPanels, AMissedDayStartsOverAndTheClockSetBackGrantsNothingTwice) {
  At(2024, 5, 10, 9, 0);
  Open();
  Slot(1)->ClaimReward();
  const int coins = save().coins;
  // The last day of the run, the 10th, now lies ahead of today. Were the run started over here,
  // slot 1 would open again and pay its 10 coins a second time.
  At(2024, 5, 8, 9, 0);  // set back two days
  Open();
  EXPECT_EQ(Slots(), "done - - - - - - - ");
  Slot(1)->ClaimReward();
  EXPECT_EQ(save().coins, coins);
  At(2024, 5, 10, 22, 0);  // back to the real day
  Open();
  EXPECT_EQ(Slots(), "done - - - - - - - ");
  // The 13th is three days after the 10th, so the old run is dropped and a single unclaimed day
  // takes its place.
  At(2024, 5, 13, 9, 0);  // two days missed
  Open();
  EXPECT_EQ(Slots(), "claim - - - - - - - ");
  EXPECT_EQ(*save().dailyRewardsData->rewards->front()->date, "2024-05-13");
}

TEST_F(RewardPanels, AFullRunOfEightDaysThenANewRun) {
  // This start comes before any date is set, so the loop meets a save that already exists; 1 July
  // still has to open as the first day of a run.
  Open();
  for (unsigned d = 1; d <= 8; ++d) {
    At(2024, 7, d, 10, 0);
    Open();
    // The run begins on the 1st, so the date in July is also the number of the slot to claim.
    Slot(static_cast<int>(d))->ClaimReward();
  }
  EXPECT_EQ(Slots(), "done done done done done done done done ");
  // The 9th directly follows the 8th and would normally be added. With eight days in the list and
  // all of them claimed, it becomes day 1 of a new run.
  At(2024, 7, 9, 10, 0);
  Open();
  EXPECT_EQ(Slots(), "claim - - - - - - - ") << "slots past the run keep what the scene gave them";
}

TEST_F(RewardPanels, FewerSlotsThanDaysStopsAtTheLastSlot) {
  // Nothing is claimed on these four days, and the run still grows to four records. The panel
  // shows the first two and must not reach for a third slot.
  for (unsigned d = 1; d <= 4; ++d) {
    At(2024, 7, d, 10, 0);
    Open(2);
  }
  EXPECT_EQ(Slots(), "claim claim ");
  EXPECT_EQ(save().dailyRewardsData->rewards->size(), 4u);
}

TEST_F(RewardPanels, ASameDayStartThatChangesNothingDoesNotSave) {
  At(2024, 7, 1, 10, 0);
  Open();
  int saved = 0;
  // The counter is attached after Open, so a save made during the first start is not counted.
  SaveManager::Instance()->OnGameSaved.Add(&saved, "n", [&](auto) { ++saved; });
  // The scene is loaded again in the same World, where the counter is attached, and the date has
  // not moved.
  world->LoadSceneNow("Rewards");
  world->RunFrames(1);
  EXPECT_EQ(saved, 0);
}

// On a full disk the panels go on: the new day's calendar shows, a claim and
// the gift pay (in memory, for the next save that works), show and sound;
// each failed save is one error line.
TEST_F(RewardPanels, SavesThatFailLeaveThePanelsWorking) {
  At(2024, 7, 1, 10, 0);
  Open();
  const int coins = save().coins;
  // These bytes come from the last save that worked and are compared with the file at the end.
  const auto fileBefore = test::ReadBytes(dir / "01bdf2e457674.bin");
  // The -1 for a missing "unlock" sound makes the later checks fail, since a count that stays at
  // -1 cannot reach playsBefore + 1.
  auto unlockPlays = [] {
    for (auto& sound : kelvash::audio::AudioManager::Instance()->sounds)
      if (sound.name == "unlock") return sound.source->playCount();
    return -1;
  };
  engine::LogCapture log;
  // From here to the end of the test saving fails. It is set up after the first Open, which needs
  // a working save to leave a file behind.
  test::FailingSaves fullDisk;

  At(2024, 7, 2, 10, 0);
  Open();  // the calendar moves on and saves
  EXPECT_EQ(Slots(), "claim claim - - - - - - ");
  EXPECT_EQ(test::SaveErrorLines(log), 1u);

  // The log is cleared before each action, so the count of one belongs to that action alone.
  log.Clear();
  const int playsBefore = unlockPlays();
  Slot(1)->ClaimReward();
  EXPECT_EQ(save().coins, coins + 10);
  EXPECT_EQ(Slots(), "done claim - - - - - - ");
  EXPECT_EQ(unlockPlays(), playsBefore + 1);
  EXPECT_EQ(test::SaveErrorLines(log), 1u);

  log.Clear();
  // The 10 coins of slot 1 are still in memory though their save failed, so the gift's 50 bring
  // the total to 60.
  giftHandler->DailyRewardClaimed(50);
  EXPECT_EQ(save().coins, coins + 60);
  EXPECT_TRUE(Find("ComeBackTomorrow")->activeSelf());
  EXPECT_EQ(unlockPlays(), playsBefore + 2);
  EXPECT_EQ(test::SaveErrorLines(log), 1u);
  EXPECT_EQ(test::ReadBytes(dir / "01bdf2e457674.bin"), fileBefore) << "the file keeps the last save that worked";
}

TEST_F(RewardPanels, TheGiftOnceADayAndAgainFromMidnight) {
  At(2024, 10, 27, 23, 59);
  Open();
  const int coins = save().coins;
  // The parent is named because each day slot has a child called "Claim" as well.
  EXPECT_TRUE(Find("Claim", "GiftPanel")->activeSelf());
  giftHandler->DailyRewardClaimed(50);
  EXPECT_EQ(save().coins, coins + 50);
  EXPECT_EQ(*save().userInfo->lastGiftDate, "2024-10-27");
  EXPECT_FALSE(Find("Claim", "GiftPanel")->activeSelf());
  EXPECT_TRUE(Find("ComeBackTomorrow")->activeSelf());
  giftHandler->DailyRewardClaimed(50);
  EXPECT_EQ(save().coins, coins + 50) << "not twice a day";

  Open();  // later the same day
  EXPECT_FALSE(Find("Claim", "GiftPanel")->activeSelf());
  EXPECT_TRUE(Find("ComeBackTomorrow")->activeSelf());
  // Midnight in Paris is 23:00 UTC on the 27th, so comparing UTC dates would still refuse the gift
  // here.
  At(2024, 10, 28, 0, 0);
  Open();
  EXPECT_TRUE(Find("Claim", "GiftPanel")->activeSelf());
  EXPECT_FALSE(Find("ComeBackTomorrow")->activeSelf());
  EXPECT_FALSE(Find("GoToStore")->activeSelf());
  save().userInfo->facebookLiked = true;
  // Open reads the save back from disk, so the flag has to be written first. ASSERT stops the test
  // if that fails, as the check below would then mean nothing.
  ASSERT_TRUE(SaveManager::Instance()->SaveGame(false));
  Open();
  EXPECT_TRUE(Find("GoToStore")->activeSelf());
}

}  // namespace
