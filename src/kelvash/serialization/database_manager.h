#pragma once
// Mirrors the player's save record into the cloud database under their
// backend user id ("users" / id) on every announced save while logged in, and
// reads it back on request: the stored progress, account, rating flags and
// coins replace the live ones, the save is written, and the screens hear of
// the outcome in a later frame.
//
// The database completes on a worker thread; a read's effects are handed to
// the main thread in their order (the restored fields, the save, then the
// success flag), so the live record is only touched there. Survives scene
// changes.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "engine/callback_list.h"
#include "engine/ref.h"
#include "kelvash/core/singleton.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization {

class SaveManager;

class DatabaseManager : public core::Singleton<DatabaseManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.serialization.DatabaseManager";

  // The raw JSON read, or nothing when the player had no cloud record.
  engine::CallbackList<DatabaseManager, Text> OnDataLoadedFromFirebase;
  engine::CallbackList<DatabaseManager> OnErrorLoadingDataFromFirebase;

  std::atomic<bool> raiseRestoreError{false};
  std::atomic<bool> raiseRestoreSuccess{false};
  // The raw JSON of the last completed read.
  Text restoreJson;

  void Awake() override;
  void OnDisable() override;
  void Update() override;

  // Starts a read of the player's cloud record; nothing when nobody is
  // signed in to the backend.
  void LoadData();
  // Uploads `saveData` whole while the player is logged in. Subscribed to the
  // save manager's OnGameSaved.
  void OnGameSaved(std::shared_ptr<SaveData> saveData);

  // Whether `json` is a whole save record: an object with every key of
  // SaveData, nested records and list elements with every key of theirs, and
  // the restored parts present. A restore takes nothing less, so a partial or
  // foreign value cannot wipe the player's progress.
  static bool IsWholeSaveRecord(std::string_view json);

 private:
  // Main thread, in order: steps of a completed read.
  void ApplyRead(Text json);

  engine::Ref<SaveManager> saves_;  // the manager subscribed to
};

}  // namespace kelvash::serialization
