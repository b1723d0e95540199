/*
 * Turns JSON translation files into lookup tables. A locale code becomes an address, the text
 * there is read and parsed, and the table's own locale is checked against the code asked for.
 * Problems found on that path throw ContentError. Loading the whole set catches it for each
 * language separately and puts an empty table in the gap, so the set keeps one entry per device
 * language.
 */
#include "kelvash/localization/translation_loader.h"

#include <algorithm>

#include "engine/log.h"
#include "kelvash/localization/device_language.h"

namespace kelvash::localization {

using core::ContentError;
using core::FindMember;
using core::ParseContentJson;
using core::ReadContentText;
using core::RejectUnknownKeys;
using core::RequireArray;
using core::RequireObject;
using core::RequireString;

std::string TranslationAddress(std::string_view code) {
  // One to eight letters from a to z: "en" passes, while "EN", "pt-br" and an empty code throw.
  const bool plain = !code.empty() && code.size() <= 8 &&
                     std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!plain) throw ContentError("\"" + std::string(code) + "\" is not a locale code");
  return "translations/" + std::string(code) + ".json";
}

std::shared_ptr<LocaleTranslation> ParseLocaleTranslation(std::string_view text, const std::string& address) {
  const auto json = ParseContentJson(text, address);
  RequireObject(json, address);
  RejectUnknownKeys(json, {"locale", "translations"}, address);
  auto table = std::make_shared<LocaleTranslation>();
  const auto* locale = FindMember(json, "locale");
  if (!locale) throw ContentError(address + ": missing \"locale\"");
  table->locale = RequireString(*locale, address + " locale");
  const auto* list = FindMember(json, "translations");
  if (!list) throw ContentError(address + ": missing \"translations\"");
  RequireArray(*list, address + " translations");
  table->translations.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    // The index goes into the error texts so that a bad pair can be found: the third one is named
    // "translations[2]".
    const auto where = address + " translations[" + std::to_string(i) + "]";
    const auto& pair = RequireObject((*list)[i], where);
    RejectUnknownKeys(pair, {"key", "value"}, where);
    const auto* key = FindMember(pair, "key");
    const auto* value = FindMember(pair, "value");
    if (!key || !value) throw ContentError(where + ": needs both \"key\" and \"value\"");
    auto keyText = RequireString(*key, where + " key");
    auto valueText = RequireString(*value, where + " value of \"" + keyText + "\"");
    // Duplicate keys are kept in file order; GetValueOf stops at the first, so a later pair with
    // the same key is not shown.
    table->translations.emplace_back(std::move(keyText), std::move(valueText));
  }
  return table;
}

std::shared_ptr<const LocaleTranslation> LoadLocaleTranslation(std::string_view code) {
  const auto address = TranslationAddress(code);
  const auto bytes = ReadContentText(address);
  auto table = ParseLocaleTranslation(bytes, address);
  // A file copied from another language with its "locale" left unchanged would otherwise be found
  // under the wrong code.
  if (table->locale != code)
    throw ContentError(address + ": holds locale \"" + table->locale + "\", expected \"" + std::string(code) + "\"");
  return table;
}

TranslationTables LoadTranslationTables(std::string_view defaultLocale) {
  TranslationTables tables;
  tables.reserve(kDeviceLanguages.size());
  for (const auto& entry : kDeviceLanguages) {
    const std::string_view code = entry.second;
    // The try stands inside the loop so that a broken file costs only its own language.
    try {
      tables.push_back(LoadLocaleTranslation(code));
    } catch (const ContentError& e) {
      // An empty table sends every lookup on to the default table.
      const std::string fallback = code == defaultLocale ? "its keys are shown untranslated"
                                                         : "it uses the default table";
      engine::Log::Error(std::string(e.what()) + "; locale \"" + std::string(code) + "\": " + fallback);
      auto empty = std::make_shared<LocaleTranslation>();
      // FindTable matches on this field, so the empty table must carry the code to be found.
      empty->locale = std::string(code);
      tables.push_back(std::move(empty));
    }
  }
  return tables;
}

std::shared_ptr<const LocaleTranslation> FindTable(const TranslationTables& tables, std::string_view locale) {
  for (const auto& t : tables)
    if (t && t->locale == locale) return t;
  return nullptr;
}

}  // namespace kelvash::localization
