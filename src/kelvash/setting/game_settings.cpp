#include "kelvash/setting/game_settings.h"

#include <optional>

#include "engine/log.h"
#include "kelvash/localization/content_file.h"
#include "kelvash/localization/translation_loader.h"

namespace kelvash::setting {

using localization::ContentError;

namespace {

// The test table matters only while the test switch is on: then it must name
// a table. While it is off the code is only looked up, and one that names no
// table leaves it none without a word, so an unused test value never keeps
// the game from starting.
std::shared_ptr<const localization::LocaleTranslation> ResolveTestLocale(const std::string& code, bool switchOn,
                                                                         const std::string& address,
                                                                         const TableResolver& resolve) {
  const std::string where = address + " testingDefaultLocale";
  std::shared_ptr<const localization::LocaleTranslation> table;
  std::string reason;
  try {
    table = resolve ? resolve(code) : localization::LoadLocaleTranslation(code);
  } catch (const ContentError& e) {
    reason = std::string(" (") + e.what() + ")";
  }
  if (!table && switchOn) throw ContentError(where + ": no translation table for locale \"" + code + "\"" + reason);
  return table;
}

}  // namespace

std::shared_ptr<const GameSettings> ParseGameSettings(std::string_view text, const std::string& address,
                                                      const TableResolver& resolve) {
  const auto json = localization::ParseContentJson(text, address);
  localization::RequireObject(json, address);
  auto s = std::make_shared<GameSettings>();
  struct TextField {
    std::string_view key;
    std::string GameSettings::*field;
  };
  static const TextField kTexts[] = {
      {"contactEmail", &GameSettings::contactEmail},
      {"legalLinks", &GameSettings::legalLinks},
      {"privacyPolicyLinkl", &GameSettings::privacyPolicyLinkl},
      {"facebookPage", &GameSettings::facebookPage},
      {"playstoreUrl", &GameSettings::playstoreUrl},
      {"iosStoreUrl", &GameSettings::iosStoreUrl},
      {"iosAdsAppId", &GameSettings::iosAdsAppId},
      {"iosInterstitial", &GameSettings::iosInterstitial},
      {"iosRewardedInterstitial", &GameSettings::iosRewardedInterstitial},
      {"iosRewarded", &GameSettings::iosRewarded},
      {"androidAdsAppId", &GameSettings::androidAdsAppId},
      {"androidInterstitial", &GameSettings::androidInterstitial},
      {"androidRewardedInterstitial", &GameSettings::androidRewardedInterstitial},
      {"androidRewarded", &GameSettings::androidRewarded},
  };
  std::optional<std::string> testLocale;
  for (const auto& [key, field] : json.items()) {
    const std::string where = address + " " + key;
    bool known = false;
    for (const auto& t : kTexts) {
      if (t.key == key) {
        s.get()->*t.field = localization::RequireString(field, where);
        known = true;
        break;
      }
    }
    if (known) continue;
    if (key == "overrideDefaultlevel") {
      s->overrideDefaultlevel = localization::RequireBool(field, where);
    } else if (key == "overrideLevelNumber") {
      s->overrideLevelNumber = localization::RequireInt(field, where);
    } else if (key == "enableLocaleTesting") {
      s->enableLocaleTesting = localization::RequireBool(field, where);
    } else if (key == "testingDefaultLocale") {
      if (field.is_null()) continue;
      testLocale = localization::RequireString(field, where);
    } else if (key == "testDevices") {
      localization::RequireArray(field, where);
      for (size_t i = 0; i < field.size(); ++i)
        s->testDevices.push_back(localization::RequireString(field[i], where + "[" + std::to_string(i) + "]"));
    } else {
      throw ContentError(address + ": unknown key \"" + key + "\"");
    }
  }
  if (testLocale) s->testingDefaultLocale = ResolveTestLocale(*testLocale, s->enableLocaleTesting, address, resolve);
  return s;
}

std::shared_ptr<const GameSettings> LoadGameSettings(const std::string& address, const TableResolver& resolve) {
  try {
    const auto bytes = localization::ReadContentText(address);
    return ParseGameSettings(bytes, address, resolve);
  } catch (const ContentError& e) {
    engine::Log::Error(std::string(e.what()) + "; the default settings are used");
    return std::make_shared<const GameSettings>();
  }
}

}  // namespace kelvash::setting
