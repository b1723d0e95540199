#pragma once
// The program's analytics sink: events go to a JSON-lines file in the data
// folder for as long as the program runs.
#include <filesystem>

#include "engine/services.h"

namespace app {

// Installs the file sink writing "<dataFolder>/analytics.jsonl" as the
// process-wide analytics service, until `owner` ends: then every event sent
// before reaches the file, and later ones are dropped.
void InstallDefaultAnalytics(engine::Services& owner, const std::filesystem::path& dataFolder);

}  // namespace app
