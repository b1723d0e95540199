#include "app/analytics_setup.h"

#include <memory>

#include "services/analytics.h"
#include "services/jsonl_analytics.h"

namespace app {

void InstallDefaultAnalytics(engine::Services& owner, const std::filesystem::path& dataFolder) {
  // The sink writes out what it holds in its destructor, once released from
  // its slot: a sink installed earlier on replacing, this one when `owner` ends.
  owner.Install<services::AnalyticsService>(std::make_shared<services::JsonlAnalytics>(dataFolder));
}

}  // namespace app
