#pragma once
// The two purchases of the typing panel: a random letter of the selected
// word, and its hint. Paid with coins; short coins open the shop.
#include <memory>

#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/game_data.h"

class Modal;

class UnlockHandler : public engine::Component {
 public:
  void UnlockLetter();
  void UnlockHint();

  // Authored.
  std::shared_ptr<kelvash::core::LevelDataVariable> GameData;
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> unlockedRewardEvent;
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  engine::Ref<engine::GameObject> shopModal;  // the shop panel's root object
  int priceLetterUnlock = 10;
  int priceHintUnlock = 25;

 private:
  void Refuse(bool openShop);
  void PlayWrongAnimation();
  void DisplayShopModal();
  void LogSpend(const char* item, int price);
  ::GameData* state() const;
};
