#pragma once
// Translation tables from the content folder: "translations/<code>.json",
// each {"locale": "<code>", "translations": [{"key": ..., "value": ...}, ...]}.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/core/content_file.h"
#include "kelvash/localization/locale_translation.h"

namespace kelvash::localization {

using TranslationTables = std::vector<std::shared_ptr<const LocaleTranslation>>;

// "translations/<code>.json". Throws ContentError for a code that is not a
// plain lower-case word, so no content value can point elsewhere.
std::string TranslationAddress(std::string_view code);

// Reads one table from JSON text; `address` names it in errors.
std::shared_ptr<LocaleTranslation> ParseLocaleTranslation(std::string_view text, const std::string& address);

// Loads the table of one locale; its "locale" must be `code`. Throws ContentError.
std::shared_ptr<const LocaleTranslation> LoadLocaleTranslation(std::string_view code);

// Loads the table of every locale the game speaks, in the order of the device
// language list. A table that is missing or broken is an error line naming
// its file and comes back empty under its locale code, so that locale keeps
// its level pack and progress and shows the texts of the default table
// (`defaultLocale`; when that one is broken, keys show as they are). Never throws.
TranslationTables LoadTranslationTables(std::string_view defaultLocale);

// The first table of that locale, or null.
std::shared_ptr<const LocaleTranslation> FindTable(const TranslationTables& tables, std::string_view locale);

}  // namespace kelvash::localization
