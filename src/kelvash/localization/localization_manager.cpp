#include "kelvash/localization/localization_manager.h"

#include "engine/application.h"
#include "engine/world.h"
#include "engine/log.h"
#include "kelvash/localization/device_language.h"

namespace kelvash::localization {

namespace {
constexpr std::string_view kNotInitialized = "Translation manager not initialized.";
}

void LocalizationManager::Awake() { world().DontDestroyOnLoad(gameObject()); }

std::shared_ptr<const LocaleTranslation> LocalizationManager::FirstTableFor(std::string_view locale) const {
  for (const auto& table : localesTranslations)
    if (table && table->locale == locale) return table;
  return nullptr;
}

void LocalizationManager::Init(const std::shared_ptr<serialization::SaveData>& save) {
  // The test switch only acts while developing, and leaves the record alone
  // so a tester's real progress survives.
  if (world().application().isEditor() && settings && settings->enableLocaleTesting) {
    if (settings->testingDefaultLocale) {
      engine::Log::Info("[Testing Locale] " + settings->testingDefaultLocale->locale);
      currentTrans = settings->testingDefaultLocale;
      return;
    }
    engine::Log::Error("[Testing Locale] no test table set; choosing the locale as usual");
  }

  if (save && save->currentLocale) {
    if (auto table = FirstTableFor(*save->currentLocale)) {
      currentTrans = std::move(table);
      return;
    }
  }

  std::shared_ptr<const LocaleTranslation> chosen;
  if (const auto code = LocaleCodeFor(world().application().systemLanguage())) chosen = FirstTableFor(*code);
  if (!chosen) chosen = defaultTrans;
  if (!chosen) {
    // Only a manager made on demand, without its authored tables, gets here;
    // keep the record as it is rather than give it a locale we do not have.
    engine::Log::Error("LocalizationManager has no translation table to choose from");
    return;
  }
  currentTrans = std::move(chosen);
  if (!save) return;
  // A saved locale we have no table for (one dropped from the game, say) must
  // not cost the player the progress of every other locale: the record only
  // switches locale, gaining a progress record for it when it has none. For a
  // fresh record this is the same as starting it on the locale.
  save->currentLocale = currentTrans->locale;
  save->getGameData();
}

std::string LocalizationManager::GetCurrentLocale() const {
  if (!currentTrans) {
    engine::Log::Error(kNotInitialized);
    return {};
  }
  return currentTrans->locale;
}

std::string LocalizationManager::translate(const std::string& key) const {
  if (!currentTrans) {
    engine::Log::Error(kNotInitialized);
    return key;
  }
  const auto& value = currentTrans->GetValueOf(key);
  if (value == key) return defaultTrans ? defaultTrans->GetValueOf(key) : key;
  return value;
}

}  // namespace kelvash::localization
