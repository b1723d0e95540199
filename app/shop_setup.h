#pragma once
// The program's store, address opener and calendar: the desktop's test store
// with its catalogue from content and its ledger in the data folder; SDL's
// opener in a window, the recording one headless; the device's calendar, or
// a fixed date (--today) for trying the daily rewards.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/services.h"

namespace app {

// Installs them until `owner` ends; the defaults are back after.
void InstallShopServices(engine::Services& owner, const std::filesystem::path& dataDir,
                         const std::filesystem::path& contentDir, bool window, const std::string& today);

// The error of a --today value, empty when it is a date "YYYY-MM-DD".
std::string CheckToday(const std::string& text);

}  // namespace app
