#include "engine/folder_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine {

namespace {

std::optional<long> ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder, std::string_view fileName) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = folder / std::string(fileName);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    reason_ = "\"" + path.string() + "\" cannot be opened: " + std::strerror(errno);
    return;
  }
  int rc;
  do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      state_ = State::HeldElsewhere;
      holder_ = ReadHolder(fd_);
    } else {
      reason_ = "\"" + path.string() + "\" cannot be locked: " + std::strerror(error);
    }
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::Held;
  // Who has it, for the message of the next one that asks. The lock stands
  // even when this cannot be written.
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd_, 0) == 0) static_cast<void>(!::pwrite(fd_, pid.data(), pid.size(), 0));
}

FolderLock::~FolderLock() {
  // The file stays: removing it would let a third process lock a new file
  // while a second still waits on the old one.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
