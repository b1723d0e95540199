#pragma once
// Counters of the rewarded interstitial, kept while the game runs; never
// saved nor reported.
namespace kelvash::ads {

struct AdStats {
  int rewardedInterAsked = 0;    // times one was asked for
  int rewardedInterWatched = 0;  // times one granted its reward
};

}  // namespace kelvash::ads
