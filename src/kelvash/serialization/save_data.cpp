#include "kelvash/serialization/save_data.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "kelvash/serialization/clock.h"

namespace kelvash::serialization {

GameplaySaveData::GameplaySaveData(Text locale_) : locale(std::move(locale_)) {}

DailyRewardSaveData::DailyRewardSaveData(Text date_, bool claimed_) : date(std::move(date_)), claimed(claimed_) {}

std::shared_ptr<GameplaySaveData> SaveData::getGameData() {
  for (const auto& record : *gameDatas) {
    if (record && record->locale == currentLocale) return record;
  }
  auto record = std::make_shared<GameplaySaveData>(currentLocale);
  gameDatas->push_back(record);
  return record;
}

void SaveData::Init(const Text& locale) {
  currentLocale = locale;
  auto fresh = NewList<std::shared_ptr<GameplaySaveData>>();
  fresh->push_back(std::make_shared<GameplaySaveData>(locale));
  gameDatas = std::move(fresh);
}

int CoinsPlus(int coins, long long amount) {
  // Both lie within a long long's range, so the sum cannot overflow before the clamp.
  constexpr long long kLowest = std::numeric_limits<int>::min(), kHighest = std::numeric_limits<int>::max();
  const long long step = std::clamp(amount, kLowest - kHighest, kHighest - kLowest);
  return static_cast<int>(std::clamp(static_cast<long long>(coins) + step, kLowest, kHighest));
}

void AddCoins(SaveData& save, int amount) { save.coins = CoinsPlus(save.coins, amount); }

bool DailyRewardsSaveData::UpdateDailyData() {
  auto& days = *rewards;
  const auto today = Clock::Today();
  const size_t n = days.size();
  auto unclaimed = [](const std::shared_ptr<DailyRewardSaveData>& d) { return d && !d->claimed; };

  if (n == kCalendarDays && std::any_of(days.begin(), days.end(), unclaimed)) return true;
  if (n > 0) {
    const auto last = days.back() ? ParseDay(days.back()->date) : std::nullopt;
    if (!last) {
      // A day we cannot read (a restored foreign record) cannot be continued
      // from: start a new calendar, as after a missed day.
      days.clear();
    } else {
      // Whole calendar days, not hours: a 23- or 25-hour day around a
      // daylight-saving change is still one day. A last day later than today
      // (the clock set back) keeps the calendar as it is.
      const auto apart = (today - *last).count();
      if (apart < 1) return false;
      if (apart >= 2 || n >= kCalendarDays) days.clear();
    }
  }
  days.push_back(std::make_shared<DailyRewardSaveData>(FormatDay(today), false));
  return true;
}

bool DailyRewardsSaveData::DisplayClaimPanel() const {
  const auto& days = *rewards;
  if (days.empty()) return true;
  const size_t count = std::min<size_t>(days.size(), kCalendarDays);
  for (size_t i = 0; i < count; ++i) {
    if (days[i] && !days[i]->claimed) return true;
  }
  return false;
}

bool DailyRewardsSaveData::IsRewardClaimed(const Text& date) const {
  for (const auto& day : *rewards) {
    if (day && day->date == date) return day->claimed;
  }
  return true;
}

void DailyRewardsSaveData::AddClaimedDate(const Text& date) {
  for (const auto& day : *rewards) {
    if (day && day->date == date) {
      day->claimed = true;
      return;
    }
  }
}

int AdsSaveData::GetAvailableAds() {
  const auto today = Clock::Today();
  const auto stored = ParseDay(date);  // empty or unreadable counts as never refilled
  if (!stored || today > *stored) {
    date = FormatDay(today);
    availableAds = kAdsPerDay;
    return kAdsPerDay;
  }
  return availableAds;
}

bool UserInfoSaveData::IsGiftAvailable() const {
  const auto last = ParseDay(lastGiftDate);  // none or unreadable: no gift claimed yet
  if (!last) return true;
  return Clock::Today() > *last;
}

}  // namespace kelvash::serialization
