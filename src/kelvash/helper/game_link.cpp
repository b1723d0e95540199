/*
 * Hides its object on devices with an unlisted language, picks a picture by locale, and logs a tap
 * before opening the link. The device language decides whether it shows and the game's own locale
 * decides the picture, so the two can differ.
 */
#include "kelvash/helper/game_link.h"

#include <algorithm>

#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/localization/localization_manager.h"
#include "services/links.h"

namespace kelvash::helper {

namespace {
// Empty without a localization manager, which leaves Start with its fallback picture.
std::string Locale() {
  auto* localization = localization::LocalizationManager::Instance();
  return localization ? localization->GetCurrentLocale() : std::string();
}
}  // namespace

void GameLink::Awake() {
  const auto language = world().application().systemLanguage();
  if (std::find(languages.begin(), languages.end(), language) == languages.end()) gameObject()->SetActive(false);
}

void GameLink::Start() {
  auto* picture = image.get();
  if (!picture) return;
  const auto locale = Locale();
  if (locale == "fr" || locale == "es" || locale == "pt")
    picture->sprite = spriteFr;
  else if (locale == "de")
    picture->sprite = spriteDe;
  else if (locale == "it")
    picture->sprite = spriteIt;
  else
    picture->sprite = spriteEn;
}

// The link opens even when no event is set or there is no analytics manager.
void GameLink::OpenLink() {
  if (!eventToRaise.empty())
    if (auto* analytics = firebase::AnalyticsManager::Instance())
      analytics->LogEvent(eventToRaise, "language", Locale());
  services::links::OpenLink(androidLink);
}

}  // namespace kelvash::helper
