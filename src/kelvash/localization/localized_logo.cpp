/*
 * Walks the authored entries at creation; the first one for the device language sets the sprite,
 * and without a match the image keeps its own.
 */
#include "kelvash/localization/localized_logo.h"

#include "engine/application.h"
#include "engine/world.h"

namespace kelvash::localization {

void LocalizedLogo::Awake() {
  const auto device = world().application().systemLanguage();
  for (const auto& entry : languages) {
    if (entry.language != device) continue;
    if (auto* image = destImg.get()) image->sprite = entry.sprite;
    return;
  }
}

}  // namespace kelvash::localization
