/*
 * Binds the days of the saved calendar to the panel's slots and pays a day's coins when it is
 * claimed. The panel's Start gathers the slots and updates the calendar, then Refresh hands each
 * slot its day through Init. A claim needs that binding: it changes the record in memory, saves
 * it, and then switches the slot's objects.
 */
#include "kelvash/gift/daily_rewards.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/log.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace kelvash::gift {

using serialization::SaveManager;

void DayReward::Start() {
  if (auto* t = amountTxt.get()) t->text = "x" + std::to_string(amount);
}

void DayReward::Init(std::shared_ptr<serialization::DailyRewardSaveData> day) {
  dayData = std::move(day);
  auto* success = successImage.get();
  auto* claim = claimButton.get();
  // Both are hidden first, so a slot without a day shows neither.
  if (success) success->SetActive(false);
  if (claim) claim->SetActive(false);
  if (!dayData) return;
  if (dayData->claimed) {
    if (success) success->SetActive(true);
  } else if (claim) {
    claim->SetActive(true);
  }
}

void DayReward::ClaimReward() {
  if (!dayData) return;
  auto* saves = SaveManager::Instance();
  if (!saves || !saves->save()) return;
  auto& save = *saves->save();
  auto& calendar = *save.dailyRewardsData;
  // The calendar decides, so a second tap on the same day pays nothing.
  if (calendar.IsRewardClaimed(dayData->date)) return;
  // Added in 64 bits and capped: 2147483640 coins plus 50 give 2147483647 instead of overflowing.
  save.coins = static_cast<int>(std::min<long long>(static_cast<long long>(save.coins) + amount, INT32_MAX));
  calendar.AddClaimedDate(dayData->date);
  // The coins and the date are already in the record, so an exception from logging or sound must
  // not keep the save below from running.
  try {
    if (auto* analytics = firebase::AnalyticsManager::Instance())
      analytics->LogEvent("claim_rwd_d" + std::to_string(calendar.rewards->size()));
    audio::AudioManager::Play("unlock");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Daily reward: ") + e.what());
  }
  static_cast<void>(saves->SaveGame(true));  // a failure is logged by the store; the day stays claimed in the record
  if (auto* success = successImage.get()) success->SetActive(true);
  if (auto* claim = claimButton.get()) claim->SetActive(false);
}

void DailyRewards::Start() {
  rewards.clear();
  for (auto* slot : gameObject()->GetComponentsInChildren<DayReward>(true)) rewards.push_back(slot->RefTo<DayReward>());
  auto* saves = SaveManager::Instance();
  if (!saves || !saves->save()) return;
  _saveData = saves->save();
  if (_saveData->dailyRewardsData->UpdateDailyData())
    static_cast<void>(saves->SaveGame(true));  // a failure is logged by the store; the calendar shows all the same
  Refresh();
}

void DailyRewards::Refresh() {
  if (!_saveData) return;
  const auto& days = *_saveData->dailyRewardsData->rewards;
  // Fewer slots than days is an authoring fault: the walk stops at the last slot.
  const size_t count = std::min({days.size(), rewards.size(),
                                 static_cast<size_t>(serialization::DailyRewardsSaveData::kCalendarDays)});
  // Slots past the last day are left as they were.
  for (size_t i = 0; i < count; ++i)
    if (auto* slot = rewards[i].get()) slot->Init(days[i]);
}

}  // namespace kelvash::gift
