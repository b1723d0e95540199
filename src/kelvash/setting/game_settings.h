#pragma once
// Values the game's author fixes at build time: links, the contact address,
// ad unit ids and test switches. Read-only at run time; loaded once from
// "settings/game_settings.json" and shared by the components that need it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The settings hold a translation table without reading it: the tables are
// localization's, which builds on the settings.
namespace kelvash::localization {
class LocaleTranslation;
}

namespace kelvash::setting {

class GameSettings {
 public:
  std::string contactEmail;
  std::string legalLinks;
  std::string privacyPolicyLinkl;
  std::string facebookPage;
  std::string playstoreUrl;
  // Carried for the iOS build; nothing reads them on the platforms we ship.
  std::string iosStoreUrl;
  std::string iosAdsAppId;
  std::string iosInterstitial;
  std::string iosRewardedInterstitial;
  std::string iosRewarded;
  std::string androidAdsAppId;
  // The ads manager takes these on every platform.
  std::string androidInterstitial;
  std::string androidRewardedInterstitial;
  std::string androidRewarded;
  bool overrideDefaultlevel = false;
  int overrideLevelNumber = 1;
  bool enableLocaleTesting = false;
  std::shared_ptr<const localization::LocaleTranslation> testingDefaultLocale;
  std::vector<std::string> testDevices;
};

inline constexpr std::string_view kGameSettingsAddress = "settings/game_settings.json";

// Finds the table a locale code names (the file stores the code of
// `testingDefaultLocale`, not the table itself).
using TableResolver = std::function<std::shared_ptr<const localization::LocaleTranslation>(const std::string& code)>;

// Reads the settings from JSON text. Keys left out keep the values above; a
// malformed file, a value of the wrong type or range, an unknown key or, while
// `enableLocaleTesting` is on, a test locale with no table throws
// core::ContentError. While the switch is off a test locale with no
// table is left none.
std::shared_ptr<const GameSettings> ParseGameSettings(std::string_view text, const std::string& address,
                                                      const TableResolver& resolve);
// Loads the settings file, finding the test table through `resolve` (the
// program passes the tables it loaded; without one there is no table). A file
// that is missing or that ParseGameSettings refuses is an error line naming
// it, and every value keeps its default. Never throws.
std::shared_ptr<const GameSettings> LoadGameSettings(const std::string& address = std::string(kGameSettingsAddress),
                                                     const TableResolver& resolve = {});

}  // namespace kelvash::setting
