/*
 * Runs a rewarded-ad offer in two separate steps: one asks for the video, and the other pays out
 * when a reward response arrives. Whether the button is on screen follows from the saved coin
 * total, until a found word hides it. A payout goes into the save record first and is then shown
 * by a label that grows and shrinks away.
 */
#include "kelvash/ui/free_coins_button.h"

#include <string>

#include "kelvash/ads/ads_manager.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace kelvash::ui {

void FreeCoinsButton::WatchAd() {
  const ads::RewardTypeResponse reward(ads::AdType::RewardedVideo, ads::RewardType::AddFreeCoins, kFreeCoins, "");
  if (auto* ads = ads::AdsManager::Instance()) ads->ShowRewardVideo(reward);
}

void FreeCoinsButton::Refresh() {
  auto* saves = serialization::SaveManager::Instance();
  if (!saves || !saves->GetSavedData()) return;
  // The limit itself still counts as short of coins: with 70, a total of 70 shows the button and
  // 71 hides it.
  gameObject()->SetActive(saves->GetSavedData()->coins <= minCoins);
}

void FreeCoinsButton::OnWordFound() { gameObject()->SetActive(false); }

void FreeCoinsButton::OnRewardUnlocked(ads::RewardTypeResponse response) {
  // Another kind of reward adds no coins here; it only prompts a fresh look at the total.
  if (response.rewardType != ads::RewardType::AddFreeCoins) {
    Refresh();
    return;
  }
  auto* text = freeCoinsText.get();
  if (text) {
    text->text = "+" + std::to_string(response.amount);
    text->gameObject()->transform.localScale = {0, 0, 0};
    text->gameObject()->SetActive(true);
  }
  if (auto* saves = serialization::SaveManager::Instance(); saves && saves->GetSavedData()) {
    serialization::AddCoins(*saves->GetSavedData(), response.amount);
    // A failed save is logged by the store; the coins stay in the record
    // for the next save that works, and the reward still shows.
    static_cast<void>(saves->SaveGame(true));
  }
  if (auto* audio = audio::AudioManager::Instance()) audio->PlaySound("unlock");
  // Without a label the coins are already added and the sound played; just the pop is left out.
  if (!text) return;
  // Both callbacks go through a checked reference, since the label may be destroyed during either
  // 1.5 s tween.
  engine::Ref<engine::GameObject> pop(text->gameObject()->shared_from_this());
  engine::tween::Scale(pop.get(), {1, 1, 1}, kPopSeconds).SetEase(engine::Ease::OutQuint).OnComplete([pop] {
    if (auto* o = pop.get())
      engine::tween::Scale(o, {0, 0, 0}, kPopSeconds).SetEase(engine::Ease::InQuint).OnComplete([pop] {
        if (auto* p = pop.get()) p->SetActive(false);
      });
  });
}

}  // namespace kelvash::ui
