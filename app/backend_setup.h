#pragma once
// The program's backend suite on the desktop: the embedded dependency check,
// the embedded remote configuration, whose override file "remote_config.json"
// lives in the data folder, and the house ads.
#include <filesystem>

#include "engine/fwd.h"

namespace app {

// Installs both as the process-wide services. Call before the first scene.
void InstallEmbeddedBackend(const std::filesystem::path& dataFolder);

// The desktop's house ads, bound to `world`'s main thread. Headless runs
// load them sooner: they wait for every load before each frame.
void InstallHouseAds(engine::World& world, bool headless);

// Headless frames: lets the work that outside services and asset loads have
// started finish before the next frame, so the same input gives the same
// frames however fast the machine is.
void SettleOutsideWork(engine::World& world);

}  // namespace app
