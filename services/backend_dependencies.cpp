#include "services/backend_dependencies.h"

#include <mutex>
#include <utility>

#include "services/internal/main_thread_delivery.h"

namespace services {

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdateRequired: return "UnavailableUpdateRequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "UnavailableOther";
}

void EmbeddedDependencyService::CheckAndFixDependencies(Completion done) {
  DeliverOnMainThread([done = std::move(done)] {
    if (done) done(DependencyStatus::Available);
  });
}

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<DependencyService> service;
};

Installed& State() {
  static Installed state;
  return state;
}

}  // namespace

std::shared_ptr<DependencyService> BackendDependencies() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.service) s.service = std::make_shared<EmbeddedDependencyService>();
  return s.service;
}

void SetBackendDependencies(std::shared_ptr<DependencyService> service) {
  auto& s = State();
  std::shared_ptr<DependencyService> previous;
  std::lock_guard lock(s.mutex);
  previous = std::exchange(s.service, std::move(service));
}

}  // namespace services
