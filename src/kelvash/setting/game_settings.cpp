/*
 * Builds the game's constant settings object from JSON text, refusing what it does not recognise.
 * LoadGameSettings reads the text and calls ParseGameSettings, which fills plain text fields
 * through a table of member pointers and the remaining keys through a chain of comparisons. The
 * test locale is held back until the loop is over and then goes through ResolveTestLocale, because
 * its handling depends on another key. A ContentError from these steps makes LoadGameSettings log
 * the message and return default settings.
 */
#include "kelvash/setting/game_settings.h"

#include <optional>

#include "engine/log.h"
#include "kelvash/core/content_file.h"

namespace kelvash::setting {

using core::ContentError;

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
    // Calling an empty std::function throws std::bad_function_call, which the handler below does
    // not catch, so a missing resolver is skipped and simply yields no table.
    if (resolve) table = resolve(code);
  } catch (const ContentError& e) {
    // The resolver's own message is kept as a suffix for the error below. With the switch off it
    // is dropped along with the failure.
    reason = std::string(" (") + e.what() + ")";
  }
  if (!table && switchOn) throw ContentError(where + ": no translation table for locale \"" + code + "\"" + reason);
  return table;
}

}  // namespace

std::shared_ptr<const GameSettings> ParseGameSettings(std::string_view text, const std::string& address,
                                                      const TableResolver& resolve) {
  const auto json = core::ParseContentJson(text, address);
  core::RequireObject(json, address);
  auto s = std::make_shared<GameSettings>();
  struct TextField {
    std::string_view key;
    std::string GameSettings::*field;
  };
  // Keys are matched by exact spelling, "privacyPolicyLinkl" included, so respelling one here
  // makes files that use the present spelling fail as having an unknown key. A new text setting
  // needs only a member and a row.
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
  // Stays unset when the key is absent or null, which keeps "no test locale given" apart from a
  // code that has to be looked up.
  std::optional<std::string> testLocale;
  for (const auto& [key, field] : json.items()) {
    const std::string where = address + " " + key;
    bool known = false;
    for (const auto& t : kTexts) {
      if (t.key == key) {
        s.get()->*t.field = core::RequireString(field, where);
        known = true;
        break;
      }
    }
    if (known) continue;
    if (key == "overrideDefaultlevel") {
      s->overrideDefaultlevel = core::RequireBool(field, where);
    } else if (key == "overrideLevelNumber") {
      s->overrideLevelNumber = core::RequireInt(field, where);
    } else if (key == "enableLocaleTesting") {
      s->enableLocaleTesting = core::RequireBool(field, where);
    } else if (key == "testingDefaultLocale") {
      // A null counts as a key left out: no lookup follows, so it is accepted even while
      // enableLocaleTesting is on.
      if (field.is_null()) continue;
      testLocale = core::RequireString(field, where);
    } else if (key == "testDevices") {
      core::RequireArray(field, where);
      for (size_t i = 0; i < field.size(); ++i)
        s->testDevices.push_back(core::RequireString(field[i], where + "[" + std::to_string(i) + "]"));
    } else {
      throw ContentError(address + ": unknown key \"" + key + "\"");
    }
  }
  // Resolved only after the loop, when enableLocaleTesting has its final value. Doing it inside
  // the loop would make the outcome depend on which of the two keys is visited first.
  if (testLocale) s->testingDefaultLocale = ResolveTestLocale(*testLocale, s->enableLocaleTesting, address, resolve);
  return s;
}

std::shared_ptr<const GameSettings> LoadGameSettings(const std::string& address, const TableResolver& resolve) {
  try {
    const auto bytes = core::ReadContentText(address);
    return ParseGameSettings(bytes, address, resolve);
  } catch (const ContentError& e) {
    engine::Log::Error(std::string(e.what()) + "; the default settings are used");
    return std::make_shared<const GameSettings>();
  }
}

}  // namespace kelvash::setting
