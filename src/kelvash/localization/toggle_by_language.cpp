#include "kelvash/localization/toggle_by_language.h"

#include <algorithm>

namespace kelvash::localization {

void ToggleByLanguage::Awake() {
  const auto device = engine::Application::systemLanguage();
  const bool listed = std::find(languages.begin(), languages.end(), device) != languages.end();
  gameObject()->SetActive(listed == isEnable);
}

}  // namespace kelvash::localization
