#include "kelvash/setting/game_settings.h"

#include "kelvash/localization/content_file.h"
#include "kelvash/localization/translation_loader.h"

namespace kelvash::setting {

using localization::ContentError;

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
      const auto code = localization::RequireString(field, where);
      auto table = resolve ? resolve(code) : localization::LoadLocaleTranslation(code);
      if (!table) throw ContentError(where + ": no translation table for locale \"" + code + "\"");
      s->testingDefaultLocale = std::move(table);
    } else if (key == "testDevices") {
      localization::RequireArray(field, where);
      for (size_t i = 0; i < field.size(); ++i)
        s->testDevices.push_back(localization::RequireString(field[i], where + "[" + std::to_string(i) + "]"));
    } else {
      throw ContentError(address + ": unknown key \"" + key + "\"");
    }
  }
  return s;
}

std::shared_ptr<const GameSettings> LoadGameSettings(const std::string& address, const TableResolver& resolve) {
  const auto bytes = localization::ReadContentText(address);
  return ParseGameSettings(bytes, address, resolve);
}

}  // namespace kelvash::setting
