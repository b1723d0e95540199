/*
 * Answers questions about the running program and hands web and mail addresses to an opener
 * program. Settings sit behind one mutex, and the getters copy them out under the lock, so no
 * caller keeps a reference that a setter could change. Where nothing was set, the data folder and
 * the language are worked out from environment variables at the time of the call. OpenURL checks
 * the address, starts the opener as a child process and leaves a detached thread to collect its
 * exit.
 */
#include "engine/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/log.h"

#ifndef KELVASH_VERSION_TEXT
#define KELVASH_VERSION_TEXT "0.0.0"
#endif

extern char** environ;

namespace engine {
namespace {
struct LanguageCode {
  const char* code;
  SystemLanguage language;
};
// Lower-case codes, compared after LanguageFromLocaleName has lowered its input. Several may share
// a language: he and iw both give Hebrew. Chinese has no row because its result also depends on
// the region.
constexpr LanguageCode kCodes[] = {
    {"af", SystemLanguage::Afrikaans}, {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian}, {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},     {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},   {"et", SystemLanguage::Estonian},   {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},   {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},     {"he", SystemLanguage::Hebrew},     {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian}, {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian},
    {"it", SystemLanguage::Italian},   {"ja", SystemLanguage::Japanese},   {"ko", SystemLanguage::Korean},
    {"lv", SystemLanguage::Latvian},   {"lt", SystemLanguage::Lithuanian}, {"nb", SystemLanguage::Norwegian},
    {"nn", SystemLanguage::Norwegian}, {"no", SystemLanguage::Norwegian},  {"pl", SystemLanguage::Polish},
    {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},  {"ru", SystemLanguage::Russian},
    {"sr", SystemLanguage::SerboCroatian}, {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian},
    {"sk", SystemLanguage::Slovak},    {"sl", SystemLanguage::Slovenian},  {"es", SystemLanguage::Spanish},
    {"sv", SystemLanguage::Swedish},   {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},
    {"uk", SystemLanguage::Ukrainian}, {"vi", SystemLanguage::Vietnamese}, {"hi", SystemLanguage::Hindi},
};

// Indexed by the numeric value of SystemLanguage, so the order and the count must match the enum,
// or SystemLanguageName returns a wrong name or reads past the end.
constexpr const char* kNames[] = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish", "Dutch",
    "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian", "Icelandic",
    "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese",
    "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish",
    "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional", "Hindi", "Unknown"};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

const char* SystemLanguageName(SystemLanguage language) { return kNames[static_cast<int>(language)]; }

SystemLanguage LanguageFromLocaleName(std::string_view locale) {
  // "ll_CC.charset@modifier"; "C" and "POSIX" say nothing about a language.
  std::string s = Lower(locale);
  // pt_BR.UTF-8 is now pt_br.utf-8; the cut leaves pt_br, which splits into pt and br.
  auto cut = s.find_first_of(".@");
  if (cut != std::string::npos) s.resize(cut);
  std::string lang = s.substr(0, s.find_first_of("_-"));
  std::string region = s.size() > lang.size() ? s.substr(lang.size() + 1) : "";
  if (lang == "zh") {
    // Territories and the script name both count, so zh_TW and zh-Hant give Traditional, while
    // plain zh or zh_CN falls through to Simplified.
    if (region == "tw" || region == "hk" || region == "mo" || region == "hant") return SystemLanguage::ChineseTraditional;
    return SystemLanguage::ChineseSimplified;
  }
  for (auto& c : kCodes)
    if (lang == c.code) return c.language;
  return SystemLanguage::Unknown;
}

std::filesystem::path Application::DefaultDataPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "kelvash";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty this is ./.local/share/kelvash, relative to the working directory.
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "kelvash";
}

std::filesystem::path Application::persistentDataPath() const {
  std::lock_guard lock(mutex_);
  // An empty path stands for "not set", so passing one to SetPersistentDataPath brings the default
  // back.
  return dataPath_.empty() ? DefaultDataPath() : dataPath_;
}
void Application::SetPersistentDataPath(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  dataPath_ = std::move(path);
}

std::filesystem::path Application::contentPath() const {
  std::lock_guard lock(mutex_);
  return contentPath_;
}
void Application::SetContentPath(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  contentPath_ = std::move(path);
}

std::string Application::version() { return KELVASH_VERSION_TEXT; }

SystemLanguage Application::systemLanguage() const {
  {
    std::lock_guard lock(mutex_);
    // An override to Unknown still counts as set; only ResetSystemLanguage brings the environment
    // back into play.
    if (language_) return *language_;
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first non-empty variable decides, even when it names no known language: LC_ALL=C with
    // LANG=fr_FR gives Unknown, not French.
    if (v && *v) return LanguageFromLocaleName(v);
  }
  return SystemLanguage::Unknown;
}
void Application::SetSystemLanguage(SystemLanguage language) {
  std::lock_guard lock(mutex_);
  language_ = language;
}
void Application::ResetSystemLanguage() {
  std::lock_guard lock(mutex_);
  language_.reset();
}

bool Application::isDevelopmentBuild() const {
  std::lock_guard lock(mutex_);
  return dev_;
}
void Application::SetDevelopment(bool dev) {
  std::lock_guard lock(mutex_);
  dev_ = dev;
}

int Application::targetFrameRate() const {
  std::lock_guard lock(mutex_);
  return fps_;
}
void Application::SetTargetFrameRate(int fps) {
  std::lock_guard lock(mutex_);
  fps_ = fps;
}

void Application::SetUrlOpener(std::string program) {
  std::lock_guard lock(mutex_);
  opener_ = std::move(program);
}

bool Application::IsOpenableUrl(std::string_view url) {
  // Only web pages and mail addresses, and only characters an address may
  // carry: no blanks, quotes, back-ticks, angle brackets or control bytes.
  std::string lower = Lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  std::string_view rest;
  if (lower.rfind("https://", 0) == 0) rest = url.substr(8);
  else if (lower.rfind("http://", 0) == 0) rest = url.substr(7);
  else if (lower.rfind("mailto:", 0) == 0) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.size() > 4096) return false;
  static constexpr std::string_view kAllowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!&'()*+,;=%";
  for (char c : rest) {
    if (static_cast<unsigned char>(c) >= 0x80) continue;  // non-ASCII addresses (IRIs)
    if (kAllowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool Application::OpenURL(const std::string& url) const {
  if (!IsOpenableUrl(url)) {
    Log::Error("Refused to open address '" + url + "': only http, https and mailto addresses are opened");
    return false;
  }
  std::string opener;
  {
    std::lock_guard lock(mutex_);
    opener = opener_;
  }
  // With no shell in between, characters such as & and ; in the address reach the opener as plain
  // text. The list must end with a null pointer.
  std::vector<char*> argv{opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // Searches PATH when the opener's name has no slash, and passes on this process's environment.
  // The error code is the return value; errno is not used.
  int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    Log::Error("Could not start " + opener + " to open " + url);
    return false;
  }
  // Reap it without blocking the frame; the opener returns quickly.
  std::thread([pid] {
    int status = 0;
    // Without this wait the finished child would stay a zombie while the program runs. The exit
    // status is discarded, so OpenURL reports only the start.
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace engine
