#include "app/backend_setup.h"

#include <memory>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/world.h"
#include "services/ads.h"
#include "services/backend_dependencies.h"
#include "services/embedded_online.h"
#include "services/house_ads.h"
#include "services/embedded_remote_config.h"
#include "services/remote_config.h"

namespace app {

void InstallEmbeddedBackend(engine::Services& owner, const std::filesystem::path& dataFolder) {
  owner.Install<services::DependencyService>(std::make_shared<services::EmbeddedDependencyService>());
  owner.Install<services::RemoteConfigService>(std::make_shared<services::EmbeddedRemoteConfig>(dataFolder));
}

void InstallHouseAds(engine::Services& owner, engine::World& world, bool headless) {
  services::ads::HouseAdsOptions options;
  if (headless) options.loadDelay = std::chrono::milliseconds(50);
  owner.Install<services::ads::AdsService>(std::make_shared<services::ads::HouseAdsService>(
      services::ads::MainThreadExecutor(world.mainThread().poster()), options));
}

void SettleOutsideWork(engine::World& world) {
  // Loads run on worker threads in real time; letting them finish first
  // makes every run of the same commands see the same frames.
  if (!world.assets().WaitForWorkers(std::chrono::seconds(30)))
    engine::Log::Error("Asset loads still running after 30 s; the frame goes on without them");
  if (auto house = std::dynamic_pointer_cast<services::ads::HouseAdsService>(services::ads::Ads())) house->WaitIdle();
  // The local sign-in and database answer on their workers after a file
  // write or read; their answers reach the main thread by the next frame.
  if (auto auth = std::dynamic_pointer_cast<services::EmbeddedAuth>(services::auth::Auth())) auth->WaitIdle();
  if (auto db = std::dynamic_pointer_cast<services::LocalDatabase>(services::clouddb::Database())) db->WaitIdle();
}

}  // namespace app
