#pragma once
// Mirrors the player's save record into the cloud database under their
// backend user id ("users" / id) on every announced save while logged in, and
// reads it back on request: the stored progress, account, rating flags and
// coins replace the live ones, the save is written, and the screens hear of
// the outcome in a later frame.
//
// A device never replaces a cloud record it has not seen: uploads for a user
// wait until this session has read that user's record and found it to be a
// save record (or found none). Until then saves stay on the device; a read
// that fails or is refused keeps it so, and the account screen says so.
// A player already signed in when the program starts has the record read
// (not restored) once, so the cloud copy follows again.
//
// The database completes on a worker thread; a read's effects are handed to
// the main thread in their order (the restored fields, the save, then the
// success flag), so the live record is only touched there. Survives scene
// changes.
#include <atomic>
#include <memory>
#include <optional>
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
  // Preference set by the shop when it credits a purchase while nobody is
  // logged in: the device holds coins the cloud copy lacks.
  static constexpr const char* kPurchaseNotInCloudKey = "purchase_not_in_cloud";

  // The raw JSON read, or nothing when the player had no cloud record.
  engine::CallbackList<DatabaseManager, Text> OnDataLoadedFromFirebase;
  engine::CallbackList<DatabaseManager> OnErrorLoadingDataFromFirebase;

  std::atomic<bool> raiseRestoreError{false};
  std::atomic<bool> raiseRestoreSuccess{false};
  // The raw JSON of the last completed read.
  Text restoreJson;

  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void Update() override;

  // Starts a read of the player's cloud record; nothing when nobody is
  // signed in to the backend.
  void LoadData();
  // Uploads `saveData` whole while the player is logged in. Subscribed to the
  // save manager's OnGameSaved.
  void OnGameSaved(std::shared_ptr<SaveData> saveData);

  // Why `json` cannot be restored, or empty when it can. The database keeps
  // no nulls and no empty lists or records, so a missing key reads as the
  // constructor's value; but a value of the wrong type, coins below 0, a
  // level below 1, or a value without the coins and the account record
  // (which every save record has, and the database never drops) is no save
  // record of this game.
  static std::string RestoreRefusal(std::string_view json);

  // Whether uploads for the signed-in user go out: this session has read
  // their record (or found none). Main thread.
  bool CloudCopyRead() const;
  // Whether the last read of the signed-in user's record failed or was
  // refused, so their saves stay on this device. Main thread.
  bool CloudCopyUnreadable() const;

 private:
  enum class ReadKind { Restore, Check };
  void StartRead(ReadKind kind);
  // Main thread, in order: steps of a completed read of `userId`'s record.
  void ApplyRead(Text json, const std::string& userId, ReadKind kind);
  void ReadFailed(const std::string& userId, const std::string& why);
  void Upload(const std::string& userId, std::string json);

  engine::Ref<SaveManager> saves_;  // the manager subscribed to
  std::string readFor_;             // the user whose record this session has read
  std::string unreadableFor_;       // the user whose last read failed or was refused
  // The newest save not uploaded because the record was not read yet.
  std::string heldBackFor_;
  std::optional<std::string> heldBack_;
  bool toldNoSession_ = false;  // one line per session
  bool toldHeldBack_ = false;
};

}  // namespace kelvash::serialization
