#pragma once
// The end of a level: when the last word is found the panel advances the
// saved level, pays the level's coins, decides between the store rating and an
// interstitial, and a second later plays the end animation with the
// double-coins and next buttons (or the max-level notice after the last level).
#include <memory>
#include <string>

#include "engine/channel.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/core/reward_type_response.h"
#include "kelvash/core/game_events.h"

class GameLoader;
namespace kelvash::ui {
class CoinsDisplayer;
}

class EndPanel : public engine::Component {
 public:
  static constexpr float kAnimationDelaySeconds = 1.0f;
  // The game screen's two parts leave by this many world units.
  static constexpr float kHideDistance = 15.0f;
  // What the double-coins ad reports to analytics, whatever the level paid.
  static constexpr int kDoubleCoinsEarnValue = 5;

  void Start() override;

  // The completion check; the board's found-word channel calls it with true,
  // the panel itself with false when it starts.
  void OnWordFoundEvent(bool giveCoins);
  // The double-coins button.
  void WatchAdForCoins();
  // Listener of the ads manager's reward channel.
  void OnAdWatched(const kelvash::ads::RewardTypeResponse& reward);
  // The next-level button.
  void ToNextLevel();

  // Authored.
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  engine::Ref<::GameLoader> gameLoader;
  std::shared_ptr<engine::EventChannel> LevelCleared;
  engine::Ref<engine::RectTransform> ImageTop;
  engine::Ref<engine::GameObject> CheckMark;
  engine::Ref<engine::RectTransform> Background;
  engine::Ref<engine::Text> Title;
  engine::Ref<engine::GameObject> HideTop;
  engine::Ref<engine::GameObject> HideDown;
  engine::Ref<engine::GameObject> CoinsWon;
  engine::Ref<engine::GameObject> content;
  engine::Ref<kelvash::ui::CoinsDisplayer> CoinsDisplayer;
  engine::Ref<engine::Text> maxLevelReachedTxt;
  engine::Ref<engine::GameObject> buttonNext;
  engine::Ref<engine::GameObject> buttonAd;
  engine::Ref<engine::Text> nextButtonText;

  bool displayRatingPanel = false;
  int coinsToGive = 5;

 private:
  void PlayEndLevelAnimation();
  void PopInButtons();
  void ShowMaxLevelNotice();
  // Rating request or interstitial, from remote values; throws on a value it
  // cannot read.
  void DecideRatingOrInterstitial(int level);
  void AdvanceSavedLevel(bool pay);
  int level() const;

  // The level ends once per panel: a second announcement neither pays nor
  // replays the animation.
  bool completed_ = false;
  bool doubled_ = false;
};
