#include "kelvash/gift/gift_handler.h"

#include <algorithm>
#include <cstdint>

#include "kelvash/audio/audio_manager.h"
#include "kelvash/serialization/clock.h"
#include "kelvash/serialization/save_manager.h"

namespace kelvash::gift {

namespace {
void Switch(const GiftHandler::Objects& objects, bool on) {
  for (auto& ref : objects)
    if (auto* o = ref.get()) o->SetActive(on);
}
}  // namespace

void GiftHandler::ShowTaken() {
  Switch(enableWhenGiftNotAvailable, true);
  Switch(disableWhenGiftNotAvailable, false);
}

void GiftHandler::Start() {
  auto* saves = serialization::SaveManager::Instance();
  if (!saves || !saves->save()) return;
  const auto& user = *saves->save()->userInfo;
  if (user.facebookLiked) {
    Switch(enableWhenGoToStore, true);
    Switch(disableWhenGoToStore, false);
  }
  if (!user.IsGiftAvailable()) ShowTaken();
}

void GiftHandler::DailyRewardClaimed(int amount) {
  auto* saves = serialization::SaveManager::Instance();
  if (!saves || !saves->save()) return;
  auto& save = *saves->save();
  ShowTaken();
  // The button is hidden once taken; a panel left open across a clock set
  // back must not pay a second gift either.
  if (!save.userInfo->IsGiftAvailable()) return;
  save.userInfo->lastGiftDate = serialization::FormatDay(serialization::Clock::Today());
  save.coins = static_cast<int>(std::clamp<long long>(static_cast<long long>(save.coins) + amount, INT32_MIN, INT32_MAX));
  static_cast<void>(saves->SaveGame(true));  // a failure is logged by the store; the gift stays in the record
  audio::AudioManager::Play("unlock");
}

}  // namespace kelvash::gift
