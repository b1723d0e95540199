#include "services/ads.h"

#include "engine/world.h"
#include "services/house_ads.h"

namespace services::ads {

const char* AdKindName(AdKind kind) {
  switch (kind) {
    case AdKind::Interstitial: return "interstitial";
    case AdKind::RewardedVideo: return "rewarded video";
    case AdKind::RewardedInterstitial: return "rewarded interstitial";
  }
  return "?";
}

namespace {
struct Installed {
  std::mutex mutex;
  std::shared_ptr<AdsService> service;
  bool ownDefault = false;  // the house service installed by Ads() itself
};
Installed& State() {
  static Installed state;
  return state;
}
}  // namespace

std::shared_ptr<AdsService> Ads() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.service || (s.ownDefault && !s.service->executor().alive())) {
    s.service = std::make_shared<HouseAdsService>(
        MainThreadExecutor(engine::World::Current().mainThread().poster()));
    s.ownDefault = true;
  }
  return s.service;
}

void SetAds(std::shared_ptr<AdsService> service) {
  auto& s = State();
  std::shared_ptr<AdsService> previous;
  {
    std::lock_guard lock(s.mutex);
    previous = std::move(s.service);
    s.service = std::move(service);
    s.ownDefault = false;
  }
}

}  // namespace services::ads
