#pragma once
// Offers a rewarded video worth 15 coins while the player is short of coins
// (at most `minCoins`); the grant pops a "+15" up over the button.
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"
#include "kelvash/core/reward_type_response.h"

namespace kelvash::ui {

class FreeCoinsButton : public engine::Component {
 public:
  static constexpr int kFreeCoins = 15;
  static constexpr float kPopSeconds = 1.5f;

  // Authored.
  engine::Ref<engine::Text> freeCoinsText;
  int minCoins = 70;

  // Wired to the button, the reward channel and the word-found channel.
  void WatchAd();
  void OnRewardUnlocked(ads::RewardTypeResponse response);
  void Refresh();
  void OnWordFound();
};

}  // namespace kelvash::ui
