#pragma once
// `kelvash report FILE`: one text file a player can attach to a bug report,
// with what helps find a fault and nothing that lets anyone into an account.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct BugReportSources {
  std::filesystem::path dataDir;
  std::string version;
  std::string locale;  // the locale environment as the program read it
  std::string language;  // the game's language for it
  std::string videoDriver;
  std::string audioDriver;
};

// The report's text. Every secret the program knows of (the keys of the
// data folder's online.json, tokens) is replaced by "[removed]".
std::string BugReportText(const BugReportSources& sources);

// Removes `secrets` and anything shaped like a token from `text`.
std::string RemoveSecrets(std::string text, const std::vector<std::string>& secrets);

// The secret values of the data folder's online.json, read leniently so a
// damaged file's keys are removed as well.
std::vector<std::string> KnownSecrets(const std::filesystem::path& dataDir);

// Writes the report atomically; 0 on success, 1 with a line on `err`.
int WriteBugReport(const BugReportSources& sources, const std::filesystem::path& out, std::ostream& err);

// The SDL video and audio drivers this machine gives the program, or why none.
void ProbeSdlDrivers(BugReportSources& sources);

}  // namespace app
