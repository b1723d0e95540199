#pragma once
// The program's analytics sink: events go to a JSON-lines file in the data
// folder for as long as the program runs.
#include <filesystem>

namespace app {

// Installs the file sink writing "<dataFolder>/analytics.jsonl" as the
// process-wide analytics service.
void InstallDefaultAnalytics(const std::filesystem::path& dataFolder);
// Writes out every event sent so far and goes back to dropping events. Call
// before exit; harmless when nothing was installed or called twice.
void ShutdownDefaultAnalytics();

}  // namespace app
