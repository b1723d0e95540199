#include "kelvash/firebase/remote_config_manager.h"

#include <chrono>
#include <string>
#include <utility>

#include "engine/log.h"
#include "services/backend_dependencies.h"
#include "services/remote_config.h"

namespace kelvash::firebase {

void RemoteConfigManager::Awake() {
  // Completions come back on the main thread; the manager may be gone by
  // then (scene change), so they hold a reference that reads as none.
  auto self = RefTo<RemoteConfigManager>();
  services::BackendDependencies()->CheckAndFixDependencies([self](services::DependencyStatus status) {
    if (status != services::DependencyStatus::Available) {
      engine::Log::Error("Could not resolve all Firebase dependencies: " +
                         std::string(services::DependencyStatusName(status)));
      return;
    }
    if (auto* manager = self.get()) manager->Configure();
  });
}

void RemoteConfigManager::Configure() {
  services::RemoteConfigService::Defaults map;
  for (const auto& entry : defaults) {
    // The raw text whatever the type says: the service converts on reading.
    if (!map.emplace(entry.Key, entry.Value).second) {
      // One entry per key is expected; a second one stops configuration.
      engine::Log::Error("Remote configuration default \"" + entry.Key +
                         "\" is given twice; remote configuration is not started");
      return;
    }
  }
  auto service = services::RemoteConfig();
  service->SetDefaults(std::move(map));
  auto self = RefTo<RemoteConfigManager>();
  // Zero cache expiration: every start fetches afresh.
  service->Fetch(std::chrono::seconds(0), [service, self](services::FetchStatus) {
    // Activated whatever the fetch gave, so the ready event always follows.
    service->Activate([self](bool) {
      if (auto* manager = self.get()) manager->raiseInit = true;
    });
  });
  engine::Log::Info("RemoteConfig configured and ready!");
}

void RemoteConfigManager::Update() {
  if (!raiseInit) return;
  raiseInit = false;
  if (firebaseInitialzed) firebaseInitialzed->Raise(true);
}

}  // namespace kelvash::firebase
