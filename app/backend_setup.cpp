#include "app/backend_setup.h"

#include <memory>

#include "services/backend_dependencies.h"
#include "services/embedded_remote_config.h"
#include "services/remote_config.h"

namespace app {

void InstallEmbeddedBackend(const std::filesystem::path& dataFolder) {
  services::SetBackendDependencies(std::make_shared<services::EmbeddedDependencyService>());
  services::SetRemoteConfig(std::make_shared<services::EmbeddedRemoteConfig>(dataFolder));
}

}  // namespace app
