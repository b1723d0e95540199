/*
 * Returns references, not copies: into the table on a hit, to the caller's own key on a miss.
 */
#include "kelvash/localization/locale_translation.h"

namespace kelvash::localization {

const std::string& LocaleTranslation::GetValueOf(const std::string& key) const {
  for (const auto& t : translations)
    if (t.key == key) return t.value;
  return key;
}

}  // namespace kelvash::localization
