#pragma once
// One running program per data folder: an advisory lock on a file in the
// folder, held while the FolderLock lives and let go by the system when the
// process ends, however it ends (a crash or a kill leaves no stale lock).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class FolderLock {
 public:
  enum class State {
    Held,           // this process has it
    HeldElsewhere,  // another process (or another FolderLock) has it
    Unavailable,    // the lock file cannot be opened or locked here
  };

  // Takes the lock on `folder`/`fileName` without waiting, making the folder
  // when it is missing. The file holds the id of the process that has it.
  FolderLock(const std::filesystem::path& folder, std::string_view fileName);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  // The process that holds it, when another one does and wrote its id.
  std::optional<long> holder() const { return holder_; }
  // Why the lock is Unavailable.
  const std::string& reason() const { return reason_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::optional<long> holder_;
  std::string reason_;
};

}  // namespace engine
