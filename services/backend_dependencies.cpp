/*
 * Supplies the dependency check used before the backend starts, with a built-in version for when
 * none is installed. That version reports success through the main-thread delivery rather than
 * directly, so callers see the same asynchronous order as with a real check.
 */
#include "services/backend_dependencies.h"

#include <utility>

#include "engine/services.h"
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
  // A value outside the enum gets the general failure name, never "Available".
  return "UnavailableOther";
}

void EmbeddedDependencyService::CheckAndFixDependencies(Completion done) {
  // The closure owns the completion, which therefore outlives this call; an empty one is accepted
  // and skipped at delivery.
  DeliverOnMainThread([done = std::move(done)] {
    if (done) done(DependencyStatus::Available);
  });
}

std::shared_ptr<DependencyService> BackendDependencies() {
  return engine::Locator<DependencyService>::ValueOr([] { return std::make_shared<EmbeddedDependencyService>(); });
}

void SetBackendDependencies(std::shared_ptr<DependencyService> service) {
  engine::Locator<DependencyService>::Reset(std::move(service));
}

}  // namespace services
