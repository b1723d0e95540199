/*
 * Compares the device language with the list and sets the active state once; an empty list with
 * isEnable false leaves the object on everywhere.
 */
#include "kelvash/localization/toggle_by_language.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/world.h"

namespace kelvash::localization {

void ToggleByLanguage::Awake() {
  const auto device = world().application().systemLanguage();
  const bool listed = std::find(languages.begin(), languages.end(), device) != languages.end();
  gameObject()->SetActive(listed == isEnable);
}

}  // namespace kelvash::localization
