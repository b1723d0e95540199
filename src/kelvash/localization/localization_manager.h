#pragma once
// Chooses the game's one language at start-up (from the save record, else
// the device language, else the default table) and turns interface keys into
// text through that table, falling back to the default table, then the key.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/core/singleton.h"
#include "kelvash/localization/locale_translation.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/setting/game_settings.h"

namespace kelvash::localization {

class LocalizationManager : public core::Singleton<LocalizationManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.localization.LocalizationManager";

  void Awake() override;

  // Called once by the save manager during start-up. Fixes the current table
  // and, unless the saved locale was kept, moves the record to that locale
  // (its progress record made when missing; other locales' records stay).
  void Init(const std::shared_ptr<serialization::SaveData>& save);
  // The current table's locale; the empty text (and an error line) before Init.
  std::string GetCurrentLocale() const;
  // The text for a key: current table, then default table, then the key.
  std::string translate(const std::string& key) const;

  // Authored.
  std::shared_ptr<const setting::GameSettings> settings;
  std::vector<std::shared_ptr<const LocaleTranslation>> localesTranslations;
  std::shared_ptr<const LocaleTranslation> defaultTrans;
  // Chosen by Init.
  std::shared_ptr<const LocaleTranslation> currentTrans;

 private:
  std::shared_ptr<const LocaleTranslation> FirstTableFor(std::string_view locale) const;
};

}  // namespace kelvash::localization
