#pragma once
// The ads' show-and-reward flow as the tests drive it: the scripted service
// completes loads and shows on its own threads and hands the results to the
// main thread, so a test settles the service and runs frames until both are
// quiet; the ads manager then has announced any reward.
#include <memory>

#include "engine/world.h"
#include "kelvash/setting/game_settings.h"
#include "services/testing/scripted_ads.h"

namespace test {

// Ad unit ids of every kind the manager loads (the Android ones).
inline void SetAdUnits(kelvash::setting::GameSettings& settings) {
  settings.androidInterstitial = "inter-unit";
  settings.androidRewarded = "video-unit";
  settings.androidRewardedInterstitial = "rewarded-inter-unit";
}

// Frames of 1/60 s until the service has delivered everything and the main
// thread has run what it handed over (at most `maxFrames`).
inline void SettleAds(engine::World& world, services::ads::ScriptedAds& ads, int maxFrames = 30) {
  for (int i = 0; i < maxFrames; ++i) {
    ads.Settle();
    world.Step(1.0f / 60);
    if (ads.pending() == 0 && world.mainThread().pending() == 0) break;
  }
}

}  // namespace test
