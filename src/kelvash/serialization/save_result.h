#pragma once
// What a save reports: the record is on disk, or why it is not. The save
// store has logged a failure already (one error line); the caller only
// decides what its own change means without the file. Most let play go on:
// the change stays in the live record and reaches the disk with the next
// save that works.
#include <string>
#include <utility>

namespace kelvash::serialization {

class [[nodiscard]] SaveResult {
 public:
  static SaveResult Written() { return SaveResult(false, {}); }
  static SaveResult Failed(std::string error) { return SaveResult(true, std::move(error)); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // The file system's reason (path and cause), empty for a save that worked.
  const std::string& error() const { return error_; }

 private:
  SaveResult(bool failed, std::string error) : failed_(failed), error_(std::move(error)) {}
  bool failed_;
  std::string error_;
};

}  // namespace kelvash::serialization
