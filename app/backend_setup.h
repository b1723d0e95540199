#pragma once
// The program's backend suite on the desktop: the embedded dependency check,
// the embedded remote configuration, whose override file "remote_config.json"
// lives in the data folder, and the house ads.
#include <filesystem>

#include "engine/fwd.h"
#include "engine/platform.h"
#include "engine/services.h"

namespace app {

// Installs both as the process-wide services until `owner` ends. Call
// before the first scene.
void InstallEmbeddedBackend(engine::Services& owner, const std::filesystem::path& dataFolder);

// The desktop's house ads, bound to `world`'s main thread, until `owner`
// ends. Headless runs load them sooner: they wait for every load before each
// frame.
void InstallHouseAds(engine::Services& owner, engine::World& world, bool headless);

// Headless frames: lets the work that outside services and asset loads have
// started finish before the next frame, so the same input gives the same
// frames however fast the machine is.
void SettleOutsideWork(engine::World& world);

// The headless program's platform: every frame first settles the outside
// work, as the driver's frames do, so a run of N frames is the same run every
// time, however long a level pack takes to read.
class SettledHeadlessPlatform : public engine::HeadlessPlatform {
 public:
  SettledHeadlessPlatform(engine::World& world, engine::Vec2 screen) : HeadlessPlatform(screen), world_(world) {}
  bool PollEvents(engine::Input& input) override {
    SettleOutsideWork(world_);
    return HeadlessPlatform::PollEvents(input);
  }

 private:
  engine::World& world_;
};

}  // namespace app
