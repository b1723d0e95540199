/*
 * Reads and replaces the remote configuration service held by engine::Locator, giving the read a
 * factory that makes an embedded service when none is set.
 */
#include "services/remote_config.h"

#include <utility>

#include "engine/services.h"
#include "services/embedded_remote_config.h"

namespace services {

std::shared_ptr<RemoteConfigService> RemoteConfig() {
  return engine::Locator<RemoteConfigService>::ValueOr([] { return std::make_shared<EmbeddedRemoteConfig>(); });
}

void SetRemoteConfig(std::shared_ptr<RemoteConfigService> service) {
  engine::Locator<RemoteConfigService>::Reset(std::move(service));
}

}  // namespace services
