#include "kelvash/serialization/save_manager.h"

#include <system_error>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/world.h"
#include "engine/log.h"
#include "kelvash/serialization/save_json.h"

namespace kelvash::serialization {

namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

SaveManager::StartUpChainSource& OnDemandStartUp() {
  static SaveManager::StartUpChainSource source = nullptr;
  return source;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Whether the record holds anything the player earned or did, as opposed to
// what a first start leaves (a locale and level 1 of it, unclaimed calendar
// days, the daily ad allowance).
bool HasProgressOfItsOwn(const SaveData& save) {
  const SaveData fresh;
  if (save.coins != fresh.coins) return true;
  for (const auto& progress : *save.gameDatas) {
    if (progress->level != 1 || !progress->unlockedCells->empty() || !progress->wordsFound->empty() ||
        !progress->unlockedHints->empty())
      return true;
  }
  for (const auto& day : *save.dailyRewardsData->rewards)
    if (day->claimed) return true;
  const auto& user = *save.userInfo;
  if (user.ads != fresh.userInfo->ads || user.facebookLiked || user.logged || user.lastGiftDate || user.userId ||
      user.facebookId || user.email || user.emailVerified)
    return true;
  const auto& rating = *save.rateData;
  return rating.interacted || rating.enjoyed || rating.rated;
}

// Whether migrating `old` into `save` would change nothing: the migration
// already happened and only the deletion of the old file did not.
bool AlreadyMigrated(const SaveData& save, const OldSaveData& old) {
  if (save.coins != old.gameData->coins) return false;
  if (old.gameData->localeLevels->empty()) return true;
  const auto& first = *old.gameData->localeLevels->front();
  if (save.currentLocale != first.locale) return false;
  for (const auto& progress : *save.gameDatas)
    if (progress->locale == save.currentLocale) return progress->level == first.level;
  return false;
}

// A level below 1 names no level of any pack and would leave an empty board
// for ever; a balance below 0 could never pay. Both read as the nearest
// value the game can play on, with an error line.
void KeepInRange(SaveData& save) {
  if (save.coins < 0) {
    engine::Log::Error("Saved coins " + std::to_string(save.coins) + " are below 0: read as 0");
    save.coins = 0;
  }
  for (const auto& progress : *save.gameDatas) {
    if (!progress || progress->level >= 1) continue;
    engine::Log::Error("Saved level " + std::to_string(progress->level) + " of locale \"" +
                       progress->locale.value_or("") + "\" is below 1: read as level 1");
    progress->level = 1;
  }
}

}  // namespace

void SaveManager::SetOnDemandStartUp(StartUpChainSource source) { OnDemandStartUp() = source; }

void SaveManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  const auto folder = world().application().persistentDataPath();
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    engine::Log::Error("The data folder " + Quoted(folder) + " is a file, not a folder: nothing can be saved");
  } else if (!std::filesystem::is_directory(status)) {
    std::filesystem::create_directories(folder, ec);
    // The game still runs on a fresh record; the saves will report failing.
    if (ec) engine::Log::Error("Cannot create the data folder " + Quoted(folder) + ": " + ec.message());
  }
  LoadAndStartUp();
}

std::filesystem::path SaveManager::GetSavePath(bool old) const {
  return world().application().persistentDataPath() / (old ? _oldSaveName : _saveName);
}

SaveResult SaveManager::SaveGame(bool raiseEvent) {
  try {
    dataSerializer.Save(GetSavePath(false), *save_);
  } catch (const std::exception& e) {
    // The serializer has logged it: the caller learns the save did not
    // happen, and nobody is told it did.
    return SaveResult::Failed(e.what());
  }
  if (raiseEvent && OnGameSaved.HasSubscribers()) OnGameSaved.Invoke(save_);
  return SaveResult::Written();
}

void SaveManager::TidyDataFolder() const {
  if (const auto removed = engine::RemoveStaleTempFiles(world().application().persistentDataPath()))
    engine::Log::Info("Removed " + std::to_string(removed) + " temporary file(s) of interrupted saves");
  DataSerializer::PruneKeptCopies(GetSavePath(false));
  DataSerializer::PruneKeptCopies(GetSavePath(true));
}

void SaveManager::MigrateOrKeepAside(const OldSaveData& old) {
  const auto oldPath = GetSavePath(true);
  // An old file still here at a later start (one that could not be read
  // before, or whose deletion failed) must not overwrite what the player has
  // done since on the current record.
  if (HasProgressOfItsOwn(*save_)) {
    if (AlreadyMigrated(*save_, old)) {
      dataSerializer.Delete(oldPath);
      return;
    }
    const auto aside = DataSerializer::MoveAside(oldPath, "superseded");
    engine::Log::Error("Old save file " + Quoted(oldPath) + " is not migrated: the current save has progress of its own" +
                       (aside.empty() ? std::string() : "; kept as " + Quoted(aside)));
    return;
  }
  Migrate(old);
}

void SaveManager::Migrate(const OldSaveData& old) {
  if (world().application().isEditor()) engine::Log::Info("====> Old Save detected" + ToJsonText(old));
  save_->coins = old.gameData->coins;
  if (!old.gameData->localeLevels->empty()) {
    const auto& first = *old.gameData->localeLevels->front();
    save_->currentLocale = first.locale;
    save_->getGameData()->level = first.level;
  }
  if (!SaveGame(true)) {
    // Already logged. The old file stays, so nothing is lost if we stop now:
    // the next start migrates it again. The migrated values live on in the
    // record and reach the disk with the next save that works. Start-up must
    // go on either way.
    return;
  }
  // Only now that the migrated record is on disk may the old one go.
  dataSerializer.Delete(GetSavePath(true));
}

void SaveManager::LoadAndStartUp() {
  TidyDataFolder();
  const auto path = GetSavePath(false);
  auto old = dataSerializer.ReadOldSave(GetSavePath(true));
  // First start after an upgrade: the migrated record is the first one
  // written, so a stop before it is on disk leaves the old file to migrate.
  save_ = old && !Exists(path) ? std::make_shared<SaveData>() : dataSerializer.Load(path);
  if (old) MigrateOrKeepAside(*old);
  KeepInRange(*save_);

  if (world().application().isEditor()) engine::Log::Info("====> " + ToJsonText(*save_));

  if (startUp.empty() && OnDemandStartUp()) startUp = OnDemandStartUp()();
  for (const auto& step : std::vector(startUp)) step(save_);
  if (OnSaveLoaded.HasSubscribers()) OnSaveLoaded.Invoke(save_);
}

}  // namespace kelvash::serialization
