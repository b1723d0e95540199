#include "app/core_services.h"

#include "kelvash/game/game_manager.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/localization/translation_loader.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/setting/game_settings.h"

namespace app {

namespace {
constexpr const char* kDefaultLocale = "en";
}

void AuthorCoreServices(engine::World& world, const std::function<void(GameManager&)>& authorGameManager) {
  using kelvash::localization::LocalizationManager;
  using kelvash::serialization::SaveManager;
  if (world.FindObjectOfType<SaveManager>(true)) return;

  // Bad content is logged by the loaders and replaced by defaults: the player
  // still gets a game and a loaded save.
  auto tables = kelvash::localization::LoadTranslationTables(kDefaultLocale);
  // One table per locale of the game comes back, the default's among them (empty when broken).
  auto defaultTable = kelvash::localization::FindTable(tables, kDefaultLocale);
  // The test locale names one of the tables just loaded, so both point at the same table.
  auto settings = kelvash::setting::LoadGameSettings(std::string(kelvash::setting::kGameSettingsAddress),
                                                     [&tables](const std::string& code) {
                                                       return kelvash::localization::FindTable(tables, code);
                                                     });

  world.CreateObject("LocalizationManager")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
    m.settings = settings;
    m.localesTranslations = tables;
    m.defaultTrans = defaultTable;
  });
  world.CreateObject("GameManager")->AddComponent<GameManager>([&](GameManager& m) {
    m.settings = settings;
    if (authorGameManager) authorGameManager(m);
  });
  // Last: its creation reaches the two above.
  world.CreateObject("SaveManager")->AddComponent<SaveManager>(
      [](SaveManager& m) { m.startUp = kelvash::game::StartUpChain(); });
}

}  // namespace app
