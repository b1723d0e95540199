#pragma once
// The program's backend suite on the desktop: the embedded dependency check
// and the embedded remote configuration, whose override file
// "remote_config.json" lives in the data folder.
#include <filesystem>

namespace app {

// Installs both as the process-wide services. Call before the first scene.
void InstallEmbeddedBackend(const std::filesystem::path& dataFolder);

}  // namespace app
