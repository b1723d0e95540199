#pragma once
// Facts about the running program: data folder, version text, device
// language, authoring and development flags, frame rate, and the address
// opener.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class SystemLanguage {
  Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English,
  Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian,
  Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian,
  Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified,
  ChineseTraditional, Hindi, Unknown
};

const char* SystemLanguageName(SystemLanguage language);
// "fr_FR.UTF-8", "pt_BR", "zh_TW", "C" ... to the engine's language.
SystemLanguage LanguageFromLocaleName(std::string_view locale);

// One per world (`World::application()`), so a test's world starts from the
// defaults and nothing needs restoring afterwards. Safe to read from any
// thread; the program sets it up on the main thread before the first frame.
class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The persistent data folder: set by the program, else $XDG_DATA_HOME/kelvash,
  // else ~/.local/share/kelvash.
  std::filesystem::path persistentDataPath() const;
  void SetPersistentDataPath(std::filesystem::path path);
  static std::filesystem::path DefaultDataPath();

  // Where authored content is read from.
  std::filesystem::path contentPath() const;
  void SetContentPath(std::filesystem::path path);

  static std::string version();  // from the build

  // From LC_ALL, LC_MESSAGES, LANG (first one set), unless overridden.
  SystemLanguage systemLanguage() const;
  void SetSystemLanguage(SystemLanguage language);
  void ResetSystemLanguage();

  // Inside the authoring environment / a development build (--dev).
  bool isEditor() const { return isDevelopmentBuild(); }
  bool isDevelopmentBuild() const;
  void SetDevelopment(bool dev);

  int targetFrameRate() const;
  void SetTargetFrameRate(int fps);

  // Opens an http, https or mailto address with the desktop's opener
  // program, without a shell. Anything else is refused with an error line.
  // Returns whether the opener was started.
  bool OpenURL(const std::string& url) const;
  // The opener program (default "xdg-open"); tests point it at a recorder.
  void SetUrlOpener(std::string program);
  // True when `url` is an address OpenURL would hand to the opener.
  static bool IsOpenableUrl(std::string_view url);

  // Ends the frame loop after the current frame. Lock-free, so a signal
  // handler may call it.
  void Quit() { quit_.store(true, std::memory_order_release); }
  bool quitRequested() const { return quit_.load(std::memory_order_acquire); }
  void ResetQuit() { quit_.store(false, std::memory_order_release); }

 private:
  mutable std::mutex mutex_;
  std::filesystem::path dataPath_;
  std::filesystem::path contentPath_;
  std::optional<SystemLanguage> language_;
  bool dev_ = false;
  int fps_ = 300;
  std::string opener_ = "xdg-open";
  std::atomic<bool> quit_{false};
};

}  // namespace engine
