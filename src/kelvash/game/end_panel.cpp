#include "kelvash/game/end_panel.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "engine/tween.h"
#include "kelvash/ads/ads_manager.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/save_progress.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/rating/store_rating_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/coins_displayer.h"
#include "kelvash/game/game_loader.h"
#include "services/analytics.h"

namespace {

using engine::Ease;
namespace tween = engine::tween;

std::shared_ptr<kelvash::serialization::SaveData> Save() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  return saves ? saves->GetSavedData() : nullptr;
}

std::string Translate(const std::string& key) {
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  return localization ? localization->translate(key) : key;
}

// The translated text with every ":nb" replaced by `number`.
std::string WithNumber(const std::string& key, int number) {
  std::string text = Translate(key);
  const std::string nb = std::to_string(number);
  for (auto at = text.find(":nb"); at != std::string::npos; at = text.find(":nb", at + nb.size()))
    text.replace(at, 3, nb);
  return text;
}

void LogEarn(int value) {
  namespace names = services::analytics_names;
  services::Analytics().LogEvent(names::kEventEarnVirtualCurrency,
                                 {{std::string(names::kParameterValue), std::int64_t{value}},
                                  {std::string(names::kParameterVirtualCurrencyName), std::string("coins")}});
}

bool MilestoneLevel(int level) {
  return level == 5 || level == 10 || level == 20 || level == 50 || (level != 0 && level % 100 == 0);
}

bool MultipleOf(int level, int of) { return of != 0 && level % of == 0; }

// A remote integer as a 32-bit value; a key with no value and no default
// reads as 0, a text that is not an integer or lies outside int is an error.
int RemoteInt(std::string_view key) {
  const std::int64_t value = kelvash::firebase::RemoteInteger(key);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw std::runtime_error("remote value " + std::string(key) + " is not a 32-bit integer");
  return static_cast<int>(value);
}

}  // namespace

int EndPanel::level() const {
  auto* data = levelData ? levelData->Value().get() : nullptr;
  return data && data->currentLevel ? data->currentLevel->level : 0;
}

void EndPanel::Start() {
  for (engine::GameObject* o : {Title ? Title->gameObject() : nullptr, CheckMark.get(), buttonNext.get(), buttonAd.get()})
    if (o) o->SetActive(false);
  OnWordFoundEvent(false);
}

void EndPanel::OnWordFoundEvent(bool giveCoins) {
  auto* data = levelData ? levelData->Value().get() : nullptr;
  if (!data || !data->currentLevel || !data->wordsFound) return;
  if (data->wordsFound->size() != data->currentLevel->words.size()) return;
  if (completed_) return;
  completed_ = true;

  if (LevelCleared) LevelCleared->Raise();
  const int L = data->currentLevel->level;
  if (nextButtonText) nextButtonText->text = WithNumber("level_nb", L + 1);

  if (auto* analytics = kelvash::firebase::AnalyticsManager::Instance()) {
    analytics->LogEvent("level_cleared", "level", L);
    if (MilestoneLevel(L)) analytics->LogEvent("level_cleared_" + std::to_string(L));
  }

  AdvanceSavedLevel(giveCoins);

  try {
    LogEarn(coinsToGive);
    DecideRatingOrInterstitial(L);
  } catch (const std::exception&) {
    // Unreadable remote values: no rating request and no interstitial this
    // time; the advance and the coins are saved already.
  }

  if (CoinsDisplayer) {
    auto save = Save();
    CoinsDisplayer->ChangeDisplayedCoins(
        kelvash::serialization::CoinsPlus(save ? save->coins : 0, -static_cast<long long>(coinsToGive)));
  }
  if (content) content->SetActive(true);
  Invoke([this] { PlayEndLevelAnimation(); }, kAnimationDelaySeconds, "PlayEndLevelAnimation");
}

void EndPanel::AdvanceSavedLevel(bool pay) {
  auto save = Save();
  if (!save) return;
  auto progress = save->getGameData();
  // A level found complete when the scene starts was cleared before the game
  // stopped (or came back with a restore) without its level-end save: it pays
  // nothing, but the saved level moves past it once, or the next button would
  // replay it for ever.
  if (!pay && progress->level != level()) return;
  progress->level += 1;
  // The finished level's play state keeps its own lists.
  progress->unlockedCells = kelvash::serialization::NewList<kelvash::serialization::Text>();
  progress->unlockedHints = kelvash::serialization::NewList<kelvash::serialization::Text>();
  progress->wordsFound = kelvash::serialization::NewList<kelvash::serialization::Text>();
  if (pay) kelvash::serialization::AddCoins(*save, coinsToGive);
  // Announced, so a logged-in player's cloud copy gets the finished level at
  // once, not only with some later purchase.
  kelvash::game::SaveProgress(true);
}

void EndPanel::DecideRatingOrInterstitial(int L) {
  // Empty or malformed text throws, which ends the decision.
  namespace keys = kelvash::firebase::remote_keys;
  const auto ads = kelvash::firebase::RemoteAdsDisplayData();
  if (MultipleOf(L, RemoteInt(keys::kRatingFirstDisplay)) || MultipleOf(L, RemoteInt(keys::kRatingRatio))) {
    displayRatingPanel = true;
    return;
  }
  if (!ads.InterstitialDueAfter(L)) return;
  auto save = Save();
  if (!save || !save->userInfo || !save->userInfo->ads) return;
  if (auto* adsManager = kelvash::ads::AdsManager::Instance()) adsManager->ShowIntertitial();
}

void EndPanel::PlayEndLevelAnimation() {
  for (engine::GameObject* o : {CoinsWon.get(), Title ? Title->gameObject() : nullptr, buttonNext.get(), CheckMark.get()})
    if (o) o->transform.localScale = {0, 0, 0};
  for (engine::GameObject* o : {buttonNext.get(), CheckMark.get(), Title ? Title->gameObject() : nullptr})
    if (o) o->SetActive(true);
  if (auto* ad = buttonAd.get()) {
    ad->transform.localScale = {0, 0, 0};
    ad->SetActive(true);
  }
  if (Title) Title->text = WithNumber("level_cleard", level());
  kelvash::audio::AudioManager::Play("level_cleared");

  if (auto* down = HideDown.get()) tween::MoveY(down, down->position().y - kHideDistance, 0.7f);
  auto* top = HideTop.get();
  if (!top) return;
  tween::MoveY(top, top->position().y + kHideDistance, 0.7f).OnComplete([this] {
    if (auto* background = Background.get()) tween::MoveAnchoredY(background, 0, 0.4f);
    auto popIn = [this] {
      auto scale = [](engine::GameObject* o, float time) {
        return o ? tween::Scale(o, {1, 1, 1}, time).SetEase(Ease::OutBack) : engine::Tween();
      };
      // Each step starts when the one before ends; a missing object skips its step.
      auto coins = [this, scale] {
        auto done = [this] {
          if (CoinsDisplayer) CoinsDisplayer->AnimateCoinsWon(coinsToGive);
          auto* manager = GameManager::Instance();
          if (manager && manager->GetCurrentLevel())
            PopInButtons();
          else
            ShowMaxLevelNotice();
        };
        if (CoinsWon) scale(CoinsWon.get(), 0.5f).OnComplete(done); else done();
      };
      auto title = [this, scale, coins] {
        if (Title) scale(Title->gameObject(), 0.5f).OnComplete(coins); else coins();
      };
      if (CheckMark) scale(CheckMark.get(), 0.4f).OnComplete(title); else title();
    };
    if (auto* image = ImageTop.get())
      tween::MoveAnchoredY(image, 0, 0.5f).OnComplete(popIn);
    else
      popIn();
  });
}

void EndPanel::PopInButtons() {
  auto next = [this] {
    if (auto* button = buttonNext.get())
      tween::Scale(button, {1, 1, 1}, 0.4f).SetEase(Ease::OutBack).OnStart([] { kelvash::audio::AudioManager::Play("plop"); });
  };
  if (auto* ad = buttonAd.get())
    tween::Scale(ad, {1, 1, 1}, 0.4f).SetEase(Ease::OutBack).SetDelay(0.5f).OnStart([] { kelvash::audio::AudioManager::Play("plop"); }).OnComplete(next);
  else
    next();
}

void EndPanel::ShowMaxLevelNotice() {
  if (auto* ad = buttonAd.get()) ad->SetActive(false);
  if (auto* next = buttonNext.get()) next->SetActive(false);
  if (!maxLevelReachedTxt) return;
  auto* notice = maxLevelReachedTxt->gameObject();
  notice->transform.localScale = {0, 0, 0};
  notice->SetActive(true);
  tween::Scale(notice, {1, 1, 1}, 0.4f).SetEase(Ease::OutBack).SetDelay(0.5f);
}

void EndPanel::WatchAdForCoins() {
  if (auto* ads = kelvash::ads::AdsManager::Instance()) ads->ShowRewardedInterstitialAd();
}

void EndPanel::OnAdWatched(const kelvash::ads::RewardTypeResponse& reward) {
  if (reward.rewardType != kelvash::ads::RewardType::EndGameDoubleCoins) return;
  if (auto* ad = buttonAd.get()) ad->SetActive(false);
  // One paid ad per panel.
  if (doubled_) return;
  try {
    auto save = Save();
    if (!save) return;
    doubled_ = true;
    kelvash::serialization::AddCoins(*save, coinsToGive);
    kelvash::game::SaveProgress(true);  // the cloud copy follows, as for the level's coins
    kelvash::audio::AudioManager::Play("unlock");
    if (CoinsDisplayer) CoinsDisplayer->AnimateCoinsWon(coinsToGive);
    LogEarn(kDoubleCoinsEarnValue);
  } catch (const std::exception&) {
    // The button stays hidden; the coins may or may not be saved.
  }
}

void EndPanel::ToNextLevel() {
  auto* manager = GameManager::Instance();
  if (!manager || !manager->GetCurrentLevel()) return;
  if (displayRatingPanel) {
    displayRatingPanel = false;
    try {
      if (auto* rating = kelvash::rating::StoreRatingManager::Instance()) {
        rating->OpenStoreRating();
        return;  // the player presses again to go on
      }
    } catch (const std::exception&) {
      // No review flow: go on to the next level at once.
    }
  }
  if (gameLoader) gameLoader->PlayGame();
}
