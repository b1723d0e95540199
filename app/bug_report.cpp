/*
 * Gathers what helps find a player's problem into one plain text: program and system facts, two
 * logs and the save records, with secrets blanked out. BugReportText builds the whole text first
 * and passes it once through RemoveSecrets, using the values KnownSecrets reads from online.json,
 * so a section added before that call is covered too. WriteBugReport puts the text in a file and
 * turns exceptions into exit code 1. ProbeSdlDrivers fills the two driver fields, so it has to run
 * before the report is built.
 */
#include "app/bug_report.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <system_error>

#include "engine/atomic_file.h"
#include "kelvash/serialization/save_tool.h"

namespace app {
namespace {

constexpr std::size_t kLogBytes = 2 * 1024 * 1024;
constexpr const char* kRemoved = "[removed]";
// The save file names of the current and the old format.
constexpr const char* kSaveFiles[] = {"01bdf2e457674.bin", "fe41f978f0231b3f7dd3de424.bin"};

// A missing or unreadable file becomes a line of the report instead of an exception, so one bad
// log does not cost the player the rest. An error from exists() counts as missing.
std::string ReadOrSay(const std::filesystem::path& file, std::size_t maxBytes) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return "(none)\n";
  try {
    std::string text = engine::ReadRegularFile(file, maxBytes);
    // The next heading starts with a blank line only if this text ends its own last line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
  } catch (const std::exception& e) {
    return std::string("(could not be read: ") + e.what() + ")\n";
  }
}

std::string OsName() {
  std::string pretty = "unknown";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of PRETTY_NAME=, so PRETTY_NAME="Some Linux" ends as Some Linux. The size
    // check keeps a lone quote from counting as both the opening and the closing one.
    pretty = line.substr(12);
    if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') pretty = pretty.substr(1, pretty.size() - 2);
  }
  utsname u{};
  if (uname(&u) == 0) pretty += std::string("; ") + u.sysname + " " + u.release + " " + u.machine;
  return pretty;
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // The format gives 23 characters and a terminating NUL for a four-digit year, which fits in 32.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

void Collect(const nlohmann::json& value, std::vector<std::string>& out) {
  static const char* kSecretKeys[] = {"apiKey", "clientToken", "idToken", "refreshToken", "accessToken",
                                      "id_token", "refresh_token", "access_token"};
  if (!value.is_object()) return;
  for (const char* key : kSecretKeys) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string() && !it->get<std::string>().empty()) out.push_back(it->get<std::string>());
  }
}

}  // namespace

std::vector<std::string> KnownSecrets(const std::filesystem::path& dataDir) {
  std::vector<std::string> secrets;
  std::error_code ec;
  const auto file = dataDir / "online.json";
  if (!std::filesystem::is_regular_file(file, ec)) return secrets;
  std::string text;
  try {
    text = engine::ReadRegularFile(file, 1024 * 1024);
  } catch (const std::exception&) {
    return secrets;
  }
  // With exceptions switched off, parse() returns a discarded value for malformed text, and that
  // sends control on to the regex below.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_discarded()) {
    Collect(json, secrets);
    return secrets;
  }
  // A damaged file still holds its keys in the clear: take every quoted value
  // that follows a secret's name.
  static const std::regex kPair(R"re("(apiKey|clientToken)"\s*:\s*"([^"]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kPair); it != std::sregex_iterator(); ++it)
    secrets.push_back((*it)[2].str());
  return secrets;
}

std::string RemoveSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.size() < 4) continue;  // too short to tell from ordinary text
    // The search resumes 9 characters on, the length of kRemoved. Resuming at the same place would
    // loop forever on a secret such as "removed", which the replacement itself contains. Change
    // the 9 together with kRemoved.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 9))
      text.replace(at, secret.size(), kRemoved);
  }
  // Tokens the program never writes down, in case a line ever carries one:
  // signed web tokens, and the value of any field named like a token.
  static const std::regex kJwt(R"(eyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)");
  text = std::regex_replace(text, kJwt, kRemoved);
  static const std::regex kField(
      R"re(("?(?:idToken|refreshToken|accessToken|id_token|refresh_token|access_token|apiKey|clientToken|access_token)"?\s*[:=]\s*"?)[^"\s,&}]+)re");
  // Group 1 keeps the name, separator and opening quote, so refresh_token=abc&x=1 becomes
  // refresh_token=[removed]&x=1. A value already replaced above is matched again and comes out the
  // same.
  text = std::regex_replace(text, kField, std::string("$1") + kRemoved);
  return text;
}

std::string BugReportText(const BugReportSources& s) {
  std::ostringstream out;
  out << "Kelvash bug report\n"
      << "Version: " << s.version << "\n"
      << "Written: " << UtcNow() << "\n"
      << "System: " << OsName() << "\n"
      << "Video driver: " << s.videoDriver << "\n"
      << "Audio driver: " << s.audioDriver << "\n"
      << "Locale: " << (s.locale.empty() ? "(not set)" : s.locale) << " (game language: " << s.language << ")\n"
      << "Data folder: " << s.dataDir.string() << "\n";
  out << "\n== This run's log (kelvash.log) ==\n" << ReadOrSay(s.dataDir / "kelvash.log", kLogBytes);
  out << "\n== The run before (kelvash.log.1) ==\n" << ReadOrSay(s.dataDir / "kelvash.log.1", kLogBytes);
  for (const char* name : kSaveFiles) {
    const auto file = s.dataDir / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    std::ostringstream json, why;
    const int code = kelvash::serialization::SaveDump(file, json, why);
    // A save that cannot be dumped still gets its section, holding the reason in place of the
    // JSON.
    out << "\n== Save record (" << name << ") ==\n" << (code == 0 ? json.str() : why.str());
  }
  return RemoveSecrets(out.str(), KnownSecrets(s.dataDir));
}

int WriteBugReport(const BugReportSources& sources, const std::filesystem::path& file, std::ostream& err) {
  try {
    // The text is complete before the write begins, so a failure while gathering it leaves the
    // target file untouched.
    engine::WriteFileAtomic(file, BugReportText(sources));
  } catch (const std::exception& e) {
    err << "kelvash report: could not write " << file.string() << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

void ProbeSdlDrivers(BugReportSources& s) {
  if (SDL_VideoInit(nullptr) == 0) {
    // The name has to be copied before SDL_VideoQuit, after which SDL reports no current driver
    // and returns null.
    s.videoDriver = SDL_GetCurrentVideoDriver();
    SDL_VideoQuit();
  } else {
    s.videoDriver = std::string("none (") + SDL_GetError() + ")";
  }
  if (SDL_AudioInit(nullptr) == 0) {
    s.audioDriver = SDL_GetCurrentAudioDriver();
    SDL_AudioQuit();
  } else {
    s.audioDriver = std::string("none (") + SDL_GetError() + ")";
  }
}

}  // namespace app
