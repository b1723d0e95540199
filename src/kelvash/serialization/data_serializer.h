#pragma once
// Reads and writes the save files: the current one (a binary object-graph
// message whose root is the SaveData) and the previous format's one (a
// message holding one Base64 text of the JSON form of an OldSaveData).
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kelvash/serialization/read_error.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization {

class DataSerializer {
 public:
  // A real record is a few kilobytes; anything near this is not a save.
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
  // A read that fails for a passing reason (an I/O error) is tried this
  // often before the file counts as unreadable.
  static constexpr int kReadAttempts = 3;
  // Moved-aside copies kept per file and kind; older ones are removed.
  static constexpr std::size_t kKeptCopies = 10;

  // Replaces the file at `path` atomically: a crash leaves the old or the new
  // record, a failure leaves the old file. A failure is logged and thrown on
  // (std::system_error) so the caller can tell the save did not happen.
  void Save(const std::filesystem::path& path, const SaveData& saveData) const;

  // The record at `path`, never null. No file: a fresh record, written at
  // once. An unreadable file: moved aside (see MoveAside) and a fresh record,
  // not written.
  std::shared_ptr<SaveData> Load(const std::filesystem::path& path) const;

  // The old record at `path`, or null; the file stays. Content that does not
  // decode is moved aside; a file that cannot be read as a message at all
  // stays for the next start. The migration deletes the file only once the
  // migrated record is on disk.
  std::shared_ptr<OldSaveData> ReadOldSave(const std::filesystem::path& path) const;

  // ReadOldSave, then the file is deleted once its content has decoded (for
  // tools; a migration must save first and delete after).
  std::shared_ptr<OldSaveData> LoadOldSave(const std::filesystem::path& path) const;

  // Deletes the file if it exists.
  void Delete(const std::filesystem::path& filePath) const;

  // The old format's text: Base64 of the UTF-8 bytes of a record's JSON form.
  // Defined for SaveData and OldSaveData; decoding throws SaveReadError.
  template <class T>
  static std::shared_ptr<T> DecodeLoadedSave(std::string_view text);
  template <class T>
  static std::string EncodeDataForSave(const T& obj);

  // Renames a file to "<name>.<kind>-<yyyyMMdd-HHmmss>" (a "-<n>" behind
  // when that is taken) next to it, so nothing overwrites it; returns the new
  // path, or an empty path when the rename failed (logged). Kinds in use:
  // "unreadable", and "superseded" for an old save that is not migrated.
  // Only the newest kKeptCopies copies of a kind stay.
  static std::filesystem::path MoveAside(const std::filesystem::path& path, std::string_view kind = "unreadable");

  // Removes the moved-aside copies of `path` beyond the newest kKeptCopies
  // of each kind.
  static void PruneKeptCopies(const std::filesystem::path& path);

  // Reads a whole regular file of at most kMaxFileBytes, trying again after
  // an I/O error; throws std::system_error.
  static std::string ReadFile(const std::filesystem::path& path);
};

}  // namespace kelvash::serialization
