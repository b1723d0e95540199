#pragma once
// Facts about the running program: data folder, version text, device
// language, authoring and development flags, frame rate, and the address
// opener.
#include <filesystem>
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

class Application {
 public:
  // The persistent data folder: set by the program, else $XDG_DATA_HOME/kelvash,
  // else ~/.local/share/kelvash.
  static std::filesystem::path persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);
  static std::filesystem::path DefaultDataPath();

  // Where authored content is read from.
  static std::filesystem::path contentPath();
  static void SetContentPath(std::filesystem::path path);

  static std::string version();  // from the build

  // From LC_ALL, LC_MESSAGES, LANG (first one set), unless overridden.
  static SystemLanguage systemLanguage();
  static void SetSystemLanguage(SystemLanguage language);
  static void ResetSystemLanguage();

  // Inside the authoring environment / a development build (--dev).
  static bool isEditor();
  static bool isDevelopmentBuild();
  static void SetDevelopment(bool dev);

  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  // Opens an http, https or mailto address with the desktop's opener
  // program, without a shell. Anything else is refused with an error line.
  // Returns whether the opener was started.
  static bool OpenURL(const std::string& url);
  // The opener program (default "xdg-open"); tests point it at a recorder.
  static void SetUrlOpener(std::string program);
  // True when `url` is an address OpenURL would hand to the opener.
  static bool IsOpenableUrl(std::string_view url);

  static void Quit();
  static bool quitRequested();
  static void ResetQuit();
};

}  // namespace engine
