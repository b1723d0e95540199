#pragma once
// The backend suite's dependency check: before any backend service is used,
// the suite checks (and, where it can, fixes) what it needs on the device and
// completes later with a status. The game reaches it through
// BackendDependencies(); the program installs the service with
// SetBackendDependencies at start-up.
#include <functional>
#include <memory>
#include <string_view>

namespace services {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdateRequired,
  UnavailableUpdating,
  UnavailableOther,
};

// "Available", "UnavailableMissing", ...: the name written to the log.
std::string_view DependencyStatusName(DependencyStatus status);

class DependencyService {
 public:
  using Completion = std::function<void(DependencyStatus)>;
  virtual ~DependencyService() = default;
  // Call on the main thread of the current world. `done` runs later, on that
  // world's main thread, once; never inside this call. It does not run when
  // the world has ended first.
  virtual void CheckAndFixDependencies(Completion done) = 0;
};

// The embedded default: a desktop has nothing to fix, so the check always
// completes with Available (in the next frame).
class EmbeddedDependencyService final : public DependencyService {
 public:
  void CheckAndFixDependencies(Completion done) override;
};

// The process-wide service; until one is set, the embedded default.
std::shared_ptr<DependencyService> BackendDependencies();
// nullptr goes back to the embedded default.
void SetBackendDependencies(std::shared_ptr<DependencyService> service);

}  // namespace services
