#include "kelvash/serialization/save_manager.h"

#include <system_error>

#include "engine/application.h"
#include "engine/log.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_json.h"

namespace kelvash::serialization {

void SaveManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  const auto folder = engine::Application::persistentDataPath();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    // The game still runs on a fresh record; the saves will report failing.
    if (ec) engine::Log::Error("Cannot create the data folder \"" + folder.string() + "\": " + ec.message());
  }
  LoadAndStartUp();
}

std::filesystem::path SaveManager::GetSavePath(bool old) const {
  return engine::Application::persistentDataPath() / (old ? _oldSaveName : _saveName);
}

void SaveManager::SaveGame(bool raiseEvent) {
  // Throws on failure (already logged by the serializer): the caller learns
  // the save did not happen, and nobody is told it did.
  dataSerializer.Save(GetSavePath(false), *save_);
  if (raiseEvent && OnGameSaved.HasSubscribers()) OnGameSaved.Invoke(save_);
}

void SaveManager::Migrate(const OldSaveData& old) {
  if (engine::Application::isEditor()) engine::Log::Info("====> Old Save detected" + ToJsonText(old));
  save_->coins = old.gameData->coins;
  if (!old.gameData->localeLevels->empty()) {
    const auto& first = *old.gameData->localeLevels->front();
    save_->currentLocale = first.locale;
    save_->getGameData()->level = first.level;
  }
  try {
    SaveGame(true);
  } catch (const std::exception&) {
    // The old file is gone once it decoded; the migrated values live on in
    // the record and reach the disk with the next save that works. Start-up
    // must go on either way.
  }
}

void SaveManager::LoadAndStartUp() {
  save_ = dataSerializer.Load(GetSavePath(false));
  if (auto old = dataSerializer.LoadOldSave(GetSavePath(true))) Migrate(*old);

  if (engine::Application::isEditor()) engine::Log::Info("====> " + ToJsonText(*save_));

  if (auto* localization = localization::LocalizationManager::Instance()) localization->Init(save_);
  if (auto* game = GameManager::Instance()) game->Init();
  if (OnSaveLoaded.HasSubscribers()) OnSaveLoaded.Invoke(save_);
}

}  // namespace kelvash::serialization
