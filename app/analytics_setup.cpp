#include "app/analytics_setup.h"

#include <memory>
#include <utility>

#include "services/analytics.h"
#include "services/jsonl_analytics.h"

namespace app {

namespace {
// Kept so shutdown can wait for the worker; the forwarder only sees the interface.
std::shared_ptr<services::JsonlAnalytics>& Installed() {
  static std::shared_ptr<services::JsonlAnalytics> sink;
  return sink;
}
}  // namespace

void InstallDefaultAnalytics(const std::filesystem::path& dataFolder) {
  auto sink = std::make_shared<services::JsonlAnalytics>(dataFolder);
  services::SetAnalytics(sink);
  // A sink installed earlier is flushed by its own destructor once released here.
  Installed() = std::move(sink);
}

void ShutdownDefaultAnalytics() {
  auto sink = std::exchange(Installed(), nullptr);
  if (!sink) return;
  // Detach first so nothing queues behind the flush, then wait for the disk.
  services::SetAnalytics(nullptr);
  sink->Flush();
}

}  // namespace app
