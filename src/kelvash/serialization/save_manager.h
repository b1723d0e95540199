#pragma once
// Owns the player's one SaveData for the life of the process: loads it when
// created (migrating a save of the previous format), drives the start-up of
// the core services, writes it on request and tells subscribers.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/callback_list.h"
#include "kelvash/core/singleton.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_data.h"
#include "kelvash/serialization/save_result.h"

namespace kelvash::serialization {

class SaveManager : public core::Singleton<SaveManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.serialization.SaveManager";

  // One step of the start-up that follows the load, given the loaded record.
  using StartUpStep = std::function<void(const std::shared_ptr<SaveData>&)>;

  // Survives scene changes, makes sure the data folder exists, then loads the
  // record and runs the start-up chain: `startUp` in order (the program sets
  // localization, then the game manager), then OnSaveLoaded.
  void Awake() override;

  // Writes the whole record; then, when asked, calls OnGameSaved. A failed
  // write is logged once and reported in the result: the file keeps the
  // previous save, OnGameSaved is not called, nothing is thrown.
  [[nodiscard]] SaveResult SaveGame(bool raiseEvent);

  std::filesystem::path GetSavePath(bool old) const;

  const std::shared_ptr<SaveData>& save() const { return save_; }
  const std::shared_ptr<SaveData>& GetSavedData() const { return save_; }

  const std::string _saveName = "01bdf2e457674.bin";
  const std::string _oldSaveName = "fe41f978f0231b3f7dd3de424.bin";
  DataSerializer dataSerializer;

  engine::CallbackList<SaveManager, std::shared_ptr<SaveData>> OnGameSaved;
  engine::CallbackList<SaveManager, std::shared_ptr<SaveData>> OnSaveLoaded;
  // Set by whoever authors the manager, before its creation. A manager made
  // on demand (by Instance()) runs the chain the game layer registered.
  std::vector<StartUpStep> startUp;
  using StartUpChainSource = std::vector<StartUpStep> (*)();
  static void SetOnDemandStartUp(StartUpChainSource source);

 private:
  void LoadAndStartUp();
  // Removes what interrupted saves and old failures left in the data folder.
  void TidyDataFolder() const;
  // Carries an old save over, or keeps it aside when that would undo progress.
  void MigrateOrKeepAside(const OldSaveData& old);
  void Migrate(const OldSaveData& old);

  std::shared_ptr<SaveData> save_;
};

}  // namespace kelvash::serialization
