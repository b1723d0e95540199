/*
 * Checks a purchase, takes its coins, writes the result to the save and only then tells the
 * listeners. Nothing is charged while the save or the level state is absent, or while a word check
 * is pending. Coins live in the save record, but unlocked cells and hints are read from the level
 * state and assigned to the record before each save.
 */
#include "kelvash/game/unlock_handler.h"

#include <algorithm>

#include "engine/tween.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/save_progress.h"
#include "kelvash/serialization/save_manager.h"
#include "services/analytics.h"

namespace {

// While a full word's last letter is still arriving, its check is about to
// decide it: a purchase then would take coins for a letter or a hint the
// word no longer needs.
bool WordCheckPending(const engine::World& world) {
  // With no board in the world, nothing can be pending.
  auto* board = world.FindObjectOfType<CrosswordField>();
  return board && board->IsWordCheckPending();
}

std::shared_ptr<kelvash::serialization::SaveData> Save() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  return saves ? saves->GetSavedData() : nullptr;
}

}  // namespace

::GameData* UnlockHandler::state() const { return GameData ? GameData->Value().get() : nullptr; }

void UnlockHandler::UnlockLetter() {
  auto save = Save();
  auto* data = state();
  if (!save || !data || WordCheckPending(world())) return;
  // A balance equal to the price is enough: 10 coins pay for a letter at 10 and leave 0. This
  // comes before the word check, so short coins lead to the shop even with no word selected.
  if (save->coins < priceLetterUnlock) return Refuse(true);
  if (!data->selectedWord) return;
  // The pick comes from the level's state, which both variables point at.
  auto* picker = levelData && levelData->Value() ? levelData->Value().get() : data;
  // The letter is unlocked before it is paid for, because only the returned key tells whether
  // there was one to give; without a key no coins are taken.
  auto key = picker->UnlockLetter();
  if (!key) return Refuse(false);
  save->coins -= priceLetterUnlock;
  // Assigned before the save, so the coins spent and the cell gained are written together.
  save->getGameData()->unlockedCells = data->unlockedCells;
  kelvash::game::SaveProgress(true);
  LogSpend("unlock_random_letter", priceLetterUnlock);
  if (unlockedRewardEvent)
    unlockedRewardEvent->Raise({kelvash::ads::RewardType::UnlockRandomLetter, 0, *key});
  kelvash::audio::AudioManager::Play("unlock");
}

void UnlockHandler::UnlockHint() {
  auto save = Save();
  auto* data = state();
  if (!save || !data || WordCheckPending(world())) return;
  if (save->coins < priceHintUnlock) return Refuse(true);
  if (!data->selectedWord) return;
  const auto& word = data->selectedWord->word;
  // A hint already bought is not charged again, and the shop stays closed because coins are not
  // what is lacking.
  if (std::find(data->unlockedHints->begin(), data->unlockedHints->end(), word) != data->unlockedHints->end())
    return Refuse(false);
  save->coins -= priceHintUnlock;
  data->unlockedHints->push_back(word);
  save->getGameData()->unlockedHints = data->unlockedHints;
  kelvash::game::SaveProgress(true);
  LogSpend("unlock_hint", priceHintUnlock);
  if (unlockedRewardEvent) unlockedRewardEvent->Raise({kelvash::ads::RewardType::UnlockHint, 0, std::string()});
  kelvash::audio::AudioManager::Play("unlock");
}

void UnlockHandler::Refuse(bool openShop) {
  kelvash::audio::AudioManager::Play("wrong");
  PlayWrongAnimation();
  if (openShop && shopModal) Invoke([this] { DisplayShopModal(); }, 0.2f, "DisplayShopModal");
}

// The shop is looked up again here, since it may have gone during the delay.
void UnlockHandler::DisplayShopModal() {
  if (auto* shop = shopModal.get()) shop->SetActive(true);
}

void UnlockHandler::PlayWrongAnimation() {
  // A shake about where the button stands: an absolute x would send an
  // off-centre button across the screen and back.
  engine::tween::MoveX(gameObject(), gameObject()->position().x - 0.1f, 0.2f).SetEase(engine::Ease::InOutQuart).SetLoopPingPong(2);
}

void UnlockHandler::LogSpend(const char* item, int price) {
  namespace names = services::analytics_names;
  auto* data = levelData && levelData->Value() ? levelData->Value().get() : state();
  // Level 0 is logged when no current level is known.
  const int level = data && data->currentLevel ? data->currentLevel->level : 0;
  services::Analytics().LogEvent(names::kEventSpendVirtualCurrency,
                                 {{std::string(names::kParameterItemName), std::string(item)},
                                  {std::string(names::kParameterValue), std::int64_t{price}},
                                  {std::string(names::kParameterVirtualCurrencyName), std::string("coins")},
                                  {std::string(names::kParameterLevel), std::int64_t{level}}});
}
