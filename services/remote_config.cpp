#include "services/remote_config.h"

#include <mutex>
#include <utility>

#include "services/embedded_remote_config.h"

namespace services {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<RemoteConfigService> service;
};

Installed& State() {
  static Installed state;
  return state;
}

}  // namespace

std::shared_ptr<RemoteConfigService> RemoteConfig() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.service) s.service = std::make_shared<EmbeddedRemoteConfig>();
  return s.service;
}

void SetRemoteConfig(std::shared_ptr<RemoteConfigService> service) {
  auto& s = State();
  std::shared_ptr<RemoteConfigService> previous;  // released after the lock
  std::lock_guard lock(s.mutex);
  previous = std::exchange(s.service, std::move(service));
}

}  // namespace services
