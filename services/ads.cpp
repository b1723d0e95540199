#include "services/ads.h"

#include "engine/services.h"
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
// The house service Ads() set itself; read and written under the slot's lock.
std::weak_ptr<AdsService>& OwnDefault() {
  static auto* made = new std::weak_ptr<AdsService>;
  return *made;
}
}  // namespace

std::shared_ptr<AdsService> Ads() {
  return engine::Locator<AdsService>::ValueOr(
      [] {
        std::shared_ptr<AdsService> made =
            std::make_shared<HouseAdsService>(MainThreadExecutor(engine::World::Current().mainThread().poster()));
        OwnDefault() = made;
        return made;
      },
      // One set from outside stays; its own goes with its world.
      [](const std::shared_ptr<AdsService>& set) {
        const auto& own = OwnDefault();
        const bool isOwn = !own.owner_before(set) && !set.owner_before(own);
        return !isOwn || set->executor().alive();
      });
}

void SetAds(std::shared_ptr<AdsService> service) { engine::Locator<AdsService>::Reset(std::move(service)); }

}  // namespace services::ads
