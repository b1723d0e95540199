/*
 * The tests fix how the save records behave in memory, with no file or JSON involved: creation
 * values, the lookup of a locale's progress, the daily reward calendar, the ads refill and the
 * gift check. Records are changed through their public fields and read back through the same
 * shared pointers, so who shares which list or record is part of what is checked. Tests that
 * depend on the day create a FixedClock first, and the calls after it take that time as now. Days
 * are stored as year-month-day texts, and the last test fixes which texts count as such.
 */
#include "kelvash/serialization/save_data.h"

#include <gtest/gtest.h>

#include "kelvash/serialization/clock.h"
#include "kelvash/serialization/clock_fixture.h"

namespace {

using namespace kelvash::serialization;

TEST(SaveData, FreshRecordHasTheCreationValues) {
  SaveData s;
  EXPECT_FALSE(s.currentLocale.has_value());
  EXPECT_EQ(s.coins, 100);
  EXPECT_TRUE(s.gameDatas->empty());
  EXPECT_TRUE(s.dailyRewardsData->rewards->empty());
  EXPECT_EQ(s.adsData->availableAds, 0);
  EXPECT_FALSE(s.adsData->date.has_value());
  EXPECT_TRUE(s.userInfo->ads);
  EXPECT_FALSE(s.userInfo->facebookLiked || s.userInfo->logged || s.userInfo->emailVerified);
  EXPECT_FALSE(s.userInfo->lastGiftDate || s.userInfo->userId || s.userInfo->facebookId || s.userInfo->email);
  EXPECT_FALSE(s.rateData->interacted || s.rateData->enjoyed || s.rateData->rated);

  GameplaySaveData g("en");
  EXPECT_EQ(g.locale, "en");
  EXPECT_EQ(g.level, 1);
  EXPECT_TRUE(g.unlockedCells->empty() && g.wordsFound->empty() && g.unlockedHints->empty());
  // Compares the two pointers, not the contents: both lists are empty, so only separate list
  // objects pass. With one shared list, a found word would also appear as an unlocked cell.
  EXPECT_NE(g.unlockedCells, g.wordsFound);

  OldLevelByLocalData old;
  EXPECT_EQ(old.locale, "en");
  EXPECT_EQ(old.level, 1);
  EXPECT_EQ(OldGameSaveData{}.coins, 100);
}

TEST(SaveData, GetGameDataAppendsTheMissingLocaleOnceAndSharesIt) {
  SaveData s;
  s.gameDatas->push_back(std::make_shared<GameplaySaveData>("en"));
  s.currentLocale = "de";
  // Only "en" is in the list, so asking for "de" appends a level 1 record and the size goes from 1
  // to 2. The second call below must find that very object instead of appending a third.
  auto de = s.getGameData();
  ASSERT_EQ(s.gameDatas->size(), 2u);
  EXPECT_EQ(de->locale, "de");
  EXPECT_EQ(de->level, 1);
  EXPECT_EQ(s.getGameData(), de);
  EXPECT_EQ(s.gameDatas->size(), 2u);
  de->wordsFound->push_back("HAUS");  // changes reach the saved record
  EXPECT_EQ(s.gameDatas->at(1)->wordsFound->size(), 1u);
}

TEST(SaveData, GetGameDataMatchesExactlyAndNoneMatchesNone) {
  SaveData s;
  s.gameDatas->push_back(std::make_shared<GameplaySaveData>("EN"));
  s.gameDatas->push_back(std::make_shared<GameplaySaveData>(std::nullopt));
  s.currentLocale = "en";
  // "EN" is no match for "en", so a new record lands at index 2, behind "EN" and the one without a
  // locale.
  EXPECT_EQ(s.getGameData()->locale, "en");
  EXPECT_EQ(s.gameDatas->size(), 3u);
  s.currentLocale.reset();
  // Without a current locale, the lookup matches the record whose locale is none, at index 1.
  EXPECT_EQ(s.getGameData(), s.gameDatas->at(1));
}

TEST(SaveData, InitKeepsCoinsAndLeavesOneFreshProgressRecord) {
  SaveData s;
  s.coins = 350;
  s.gameDatas->push_back(std::make_shared<GameplaySaveData>("en"));
  // Level 9 marks the earlier progress: reading level 1 after Init shows that the record was made
  // anew, not renamed to "fr".
  s.gameDatas->back()->level = 9;
  auto oldList = s.gameDatas;
  s.Init("fr");
  EXPECT_EQ(s.coins, 350);
  EXPECT_EQ(s.currentLocale, "fr");
  ASSERT_EQ(s.gameDatas->size(), 1u);
  EXPECT_EQ(s.gameDatas->at(0)->locale, "fr");
  EXPECT_EQ(s.gameDatas->at(0)->level, 1);
  EXPECT_EQ(oldList->size(), 1u);  // a new list, the old one untouched
}

std::shared_ptr<DailyRewardSaveData> Day(const char* date, bool claimed) {
  return std::make_shared<DailyRewardSaveData>(date, claimed);
}

struct CalendarCase {
  const char* name;
  std::vector<std::pair<const char*, bool>> days;  // before
  int hour;                                        // of "now" on 2024-03-10
  // The value UpdateDailyData returns. True does not imply a changed calendar: the full one with
  // an open day returns true and stays as it was.
  bool expected;
  std::vector<std::pair<const char*, bool>> after;
};

// Test names show the case, not the bytes of the struct.
void PrintTo(const CalendarCase& c, std::ostream* os) { *os << c.name; }

class UpdateDailyDataTest : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(UpdateDailyDataTest, AdvancesTheCalendar) {
  const CalendarCase& c = GetParam();
  test::FixedClock clock(2024, 3, 10, c.hour);
  DailyRewardsSaveData calendar;
  for (const auto& [date, claimed] : c.days) calendar.rewards->push_back(Day(date, claimed));
  EXPECT_EQ(calendar.UpdateDailyData(), c.expected);
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& d : *calendar.rewards) got.emplace_back(d->date.value_or("<none>"), d->claimed);
  std::vector<std::pair<std::string, bool>> want(c.after.begin(), c.after.end());
  EXPECT_EQ(got, want);
}

// Ends on the 9th, the day before "now", so it starts over because it is full and claimed, not
// because a day was missed.
const std::vector<std::pair<const char*, bool>> kEightClaimed = {
    {"2024-03-02", true}, {"2024-03-03", true}, {"2024-03-04", true}, {"2024-03-05", true},
    {"2024-03-06", true}, {"2024-03-07", true}, {"2024-03-08", true}, {"2024-03-09", true}};
// The fourth day is open and the last lies a month back: neither the gap nor the full length may
// reset this calendar.
const std::vector<std::pair<const char*, bool>> kEightOneOpen = {
    {"2024-02-01", true}, {"2024-02-02", true}, {"2024-02-03", true}, {"2024-02-04", false},
    {"2024-02-05", true}, {"2024-02-06", true}, {"2024-02-07", true}, {"2024-02-08", true}};

// Only the last day is weighed against 2024-03-10. One day back appends, two or more start over
// with a single open day, and the same or a later day changes nothing and returns false. An
// unreadable last day starts over even when the day before it is readable.
INSTANTIATE_TEST_SUITE_P(
    SaveData, UpdateDailyDataTest,
    ::testing::Values(
        CalendarCase{"Empty", {}, 12, true, {{"2024-03-10", false}}},
        CalendarCase{"SameDay", {{"2024-03-10", false}}, 23, false, {{"2024-03-10", false}}},
        CalendarCase{"Yesterday",
                     {{"2024-03-07", true}, {"2024-03-08", true}, {"2024-03-09", true}},
                     9,
                     true,
                     {{"2024-03-07", true}, {"2024-03-08", true}, {"2024-03-09", true}, {"2024-03-10", false}}},
        // Midnight two days on is 48 hours after the last day began, and the
        // 9th was still missed.
        CalendarCase{"ExactlyFortyEightHoursMissedADay", {{"2024-03-08", true}}, 0, true, {{"2024-03-10", false}}},
        CalendarCase{"YesterdayJustBeforeMidnight", {{"2024-03-09", true}}, 23, true,
                     {{"2024-03-09", true}, {"2024-03-10", false}}},
        CalendarCase{"MissedADay", {{"2024-03-06", true}, {"2024-03-07", false}}, 12, true, {{"2024-03-10", false}}},
        CalendarCase{"FullWithOneUnclaimedNeverMoves", kEightOneOpen, 12, true, kEightOneOpen},
        CalendarCase{"FullAllClaimedStartsOver", kEightClaimed, 12, true, {{"2024-03-10", false}}},
        CalendarCase{"LastDayInTheFuture", {{"2024-03-12", true}}, 12, false, {{"2024-03-12", true}}},
        CalendarCase{"UnreadableLastDayStartsOver", {{"2024-03-09", true}, {"yesterday", true}}, 12, true,
                     {{"2024-03-10", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveData, DisplayClaimPanelLooksAtTheFirstEightDays) {
  DailyRewardsSaveData c;
  EXPECT_TRUE(c.DisplayClaimPanel());
  for (int i = 0; i < 8; ++i) c.rewards->push_back(Day("2024-01-01", true));
  EXPECT_FALSE(c.DisplayClaimPanel());
  c.rewards->push_back(Day("2024-01-09", false));  // a ninth day does not count
  EXPECT_FALSE(c.DisplayClaimPanel());
  // Index 7 is the eighth day, the last one that counts, so opening it again brings the panel
  // back.
  c.rewards->at(7)->claimed = false;
  EXPECT_TRUE(c.DisplayClaimPanel());
}

TEST(SaveData, ClaimingUsesTheFirstExactlyMatchingDay) {
  DailyRewardsSaveData c;
  c.rewards->push_back(Day("2024-03-01", false));
  c.rewards->push_back(Day("2024-03-01", false));
  EXPECT_TRUE(c.IsRewardClaimed("2024-03-02"));  // not in the calendar: can never be claimed
  EXPECT_FALSE(c.IsRewardClaimed("2024-03-01"));
  // Names the same day without zero padding. The lookup compares texts, so it finds nothing and
  // both days stay open.
  c.AddClaimedDate("2024-3-1");
  EXPECT_FALSE(c.IsRewardClaimed("2024-03-01"));
  c.AddClaimedDate("2024-03-01");
  EXPECT_TRUE(c.rewards->at(0)->claimed);
  EXPECT_FALSE(c.rewards->at(1)->claimed);
  c.AddClaimedDate("2024-03-09");  // no match: nothing happens
  EXPECT_EQ(c.rewards->size(), 2u);
}

TEST(SaveData, AvailableAdsRefillOncePerDay) {
  test::FixedClock clock(2024, 3, 10, 8);
  AdsSaveData ads;
  EXPECT_EQ(ads.GetAvailableAds(), 10);
  EXPECT_EQ(ads.date, "2024-03-10");
  // Four is neither the creation value 0 nor the refill value 10, so the next reads show whether a
  // refill took place.
  ads.availableAds = 4;
  clock.Set(2024, 3, 10, 23, 59);
  EXPECT_EQ(ads.GetAvailableAds(), 4);
  // Two minutes after the previous read, but on a new calendar day: the date decides, not 24
  // elapsed hours.
  clock.Set(2024, 3, 11, 0, 1);
  EXPECT_EQ(ads.GetAvailableAds(), 10);
  EXPECT_EQ(ads.date, "2024-03-11");
}

TEST(SaveData, AvailableAdsTreatEmptyOrUnreadableDateAsNeverRefilled) {
  test::FixedClock clock(2024, 3, 10);
  // Empty, another field order, a day February does not have, and a stray letter at the end. A
  // refill follows in these cases, and today's date replaces the bad text.
  for (const char* stored : {"", "10/03/2024", "2024-02-30", "2024-03-1x"}) {
    AdsSaveData ads;
    ads.availableAds = 2;
    ads.date = stored;
    EXPECT_EQ(ads.GetAvailableAds(), 10) << stored;
    EXPECT_EQ(ads.date, "2024-03-10") << stored;
  }
  // A stored date ahead of the clock, as after the clock was set back, is no reason to refill: the
  // 2 ads stay.
  AdsSaveData future;
  future.availableAds = 2;
  future.date = "2024-03-11";
  EXPECT_EQ(future.GetAvailableAds(), 2);
}

TEST(SaveData, GiftIsAvailableOnALaterDay) {
  test::FixedClock clock(2024, 3, 10, 0, 5);
  UserInfoSaveData u;
  // At five past midnight the 9th is already an earlier day. "2023-12-31" has a higher month and
  // day than now, so the year has to weigh first. No date or an unreadable one grants the gift.
  const std::pair<Text, bool> cases[] = {
      {std::nullopt, true}, {"2024-03-10", false}, {"2024-03-09", true},
      {"2024-03-11", false}, {"garbage", true},     {"2023-12-31", true}};
  for (const auto& [last, expected] : cases) {
    u.lastGiftDate = last;
    EXPECT_EQ(u.IsGiftAvailable(), expected) << last.value_or("<none>");
  }
}

TEST(SaveData, DayTextsAreStrictYearMonthDay) {
  EXPECT_EQ(FormatDay(std::chrono::local_days{std::chrono::year{2024} / 2 / 29}), "2024-02-29");
  EXPECT_TRUE(ParseDay("2024-02-29").has_value());
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", " 2024-01-01", "2024-01-01T00:00", "", "abcd-ef-gh"}) {
    EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
  }
}

}  // namespace
