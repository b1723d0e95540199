#include "engine/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <string>

namespace engine {
namespace {

std::mutex g_hook_mutex;
atomic_file_testing::Hook g_hook;

std::error_code RunHook(AtomicWriteStep step, const std::filesystem::path& temp) {
  atomic_file_testing::Hook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_hook;
  }
  return hook ? hook(step, temp) : std::error_code{};
}

[[noreturn]] void Fail(AtomicWriteStep step, const std::filesystem::path& path, std::error_code ec) {
  throw std::system_error(ec, std::string("cannot save \"") + path.string() + "\" (" +
                                  AtomicWriteStepName(step) + ")");
}

std::error_code LastError() { return {errno, std::generic_category()}; }

// A name no other writer (thread or process) picks at the same time; the
// O_EXCL open below still guards against a clash.
std::filesystem::path TempPathFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed = std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string name = path.filename().string();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(seed % 1000000007ULL) + "-" +
          std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}

void SyncFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  if (std::error_code ec = RunHook(AtomicWriteStep::SyncFolder, folder)) {
    Fail(AtomicWriteStep::SyncFolder, path, ec);
  }
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(AtomicWriteStep::SyncFolder, path, LastError());
  int rc = ::fsync(fd);
  std::error_code ec = rc == 0 ? std::error_code{} : LastError();
  ::close(fd);
  // Some file systems refuse fsync on folders; the rename itself has happened.
  if (ec && ec != std::errc::invalid_argument && ec.value() != ENOTSUP) {
    Fail(AtomicWriteStep::SyncFolder, path, ec);
  }
}

}  // namespace

const char* AtomicWriteStepName(AtomicWriteStep step) {
  switch (step) {
    case AtomicWriteStep::Open: return "create temporary file";
    case AtomicWriteStep::Write: return "write";
    case AtomicWriteStep::SyncFile: return "flush file";
    case AtomicWriteStep::Close: return "close";
    case AtomicWriteStep::Rename: return "rename";
    case AtomicWriteStep::SyncFolder: return "flush folder";
  }
  return "?";
}

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = TempPathFor(path);
  int fd = -1;
  auto cleanup = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(temp.c_str());
  };
  auto step_failed = [&](AtomicWriteStep step, std::error_code ec) {
    cleanup();
    Fail(step, path, ec);
  };

  if (std::error_code ec = RunHook(AtomicWriteStep::Open, temp)) Fail(AtomicWriteStep::Open, path, ec);
  fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::error_code ec = LastError();
    fd = -1;
    Fail(AtomicWriteStep::Open, path, ec);  // nothing was created
  }

  if (std::error_code ec = RunHook(AtomicWriteStep::Write, temp)) step_failed(AtomicWriteStep::Write, ec);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      step_failed(AtomicWriteStep::Write, LastError());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }

  if (std::error_code ec = RunHook(AtomicWriteStep::SyncFile, temp)) step_failed(AtomicWriteStep::SyncFile, ec);
  if (::fsync(fd) != 0) step_failed(AtomicWriteStep::SyncFile, LastError());

  if (std::error_code ec = RunHook(AtomicWriteStep::Close, temp)) step_failed(AtomicWriteStep::Close, ec);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) step_failed(AtomicWriteStep::Close, LastError());

  if (std::error_code ec = RunHook(AtomicWriteStep::Rename, temp)) step_failed(AtomicWriteStep::Rename, ec);
  if (::rename(temp.c_str(), path.c_str()) != 0) step_failed(AtomicWriteStep::Rename, LastError());

  // The new content is in place; a failing folder flush is still reported,
  // since the rename may not survive a power cut.
  SyncFolder(path.parent_path(), path);
}

namespace atomic_file_testing {
void SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}
}  // namespace atomic_file_testing

}  // namespace engine
