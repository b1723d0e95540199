#pragma once
// What a purchase or an ad grants, as announced on the reward channels. It
// sits with the core channel types that carry it; its names are the ads'.
#include <string>

namespace kelvash::ads {

enum class AdType { Interstitial = 0, RewardedInterstitial = 1, RewardedVideo = 2 };
enum class RewardType { UnlockRandomLetter = 0, UnlockHint = 1, AddFreeCoins = 2, EndGameDoubleCoins = 3 };

class RewardTypeResponse {
 public:
  RewardTypeResponse() = default;
  RewardTypeResponse(AdType adType, RewardType rewardType, int amount, std::string coords)
      : adType(adType), rewardType(rewardType), amount(amount), coords(std::move(coords)) {}
  // Purchases: no ad behind them.
  RewardTypeResponse(RewardType rewardType, int amount, std::string coords)
      : rewardType(rewardType), amount(amount), coords(std::move(coords)) {}

  AdType adType = AdType::Interstitial;
  RewardType rewardType = RewardType::UnlockRandomLetter;
  int amount = 0;
  std::string coords;  // a cell key, or empty
};

}  // namespace kelvash::ads
