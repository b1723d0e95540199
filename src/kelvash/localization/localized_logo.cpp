#include "kelvash/localization/localized_logo.h"

namespace kelvash::localization {

void LocalizedLogo::Awake() {
  const auto device = engine::Application::systemLanguage();
  for (const auto& entry : languages) {
    if (entry.language != device) continue;
    if (auto* image = destImg.get()) image->sprite = entry.sprite;
    return;
  }
}

}  // namespace kelvash::localization
