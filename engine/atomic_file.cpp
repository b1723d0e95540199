#include "engine/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <random>
#include <string>

namespace engine {
namespace {

std::mutex g_hook_mutex;
atomic_file_testing::Hook g_hook;
atomic_file_testing::ReadHook g_read_hook;

constexpr std::string_view kTempMarker = ".tmp-";

std::error_code RunHook(AtomicWriteStep step, const std::filesystem::path& temp) {
  atomic_file_testing::Hook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_hook;
  }
  return hook ? hook(step, temp) : std::error_code{};
}

std::error_code RunReadHook(const std::filesystem::path& path) {
  atomic_file_testing::ReadHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_read_hook;
  }
  return hook ? hook(path) : std::error_code{};
}

[[noreturn]] void Fail(AtomicWriteStep step, const std::filesystem::path& path, std::error_code ec) {
  throw std::system_error(ec, std::string("cannot save \"") + path.string() + "\" (" +
                                  AtomicWriteStepName(step) + ")");
}

[[noreturn]] void ReadFailed(std::error_code ec, const std::string& what) { throw std::system_error(ec, what); }

std::error_code LastError() { return {errno, std::generic_category()}; }

// A name no other writer (thread or process) picks at the same time; the
// O_EXCL open below still guards against a clash.
std::filesystem::path TempPathFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed = std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string name = path.filename().string();
  name += std::string(kTempMarker) + std::to_string(::getpid()) + "-" + std::to_string(seed % 1000000007ULL) + "-" +
          std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}

// The file a save at `path` replaces: symbolic links followed to their end,
// each relative one read against its own folder. A missing end is created.
std::filesystem::path FinalTarget(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(at, ec);
    if (ec) Fail(AtomicWriteStep::Open, path, ec);
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  Fail(AtomicWriteStep::Open, path, std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// The pid in a temporary file name "<name>.tmp-<pid>-<n>-<n>", or 0.
pid_t TempFileOwner(std::string_view name) {
  const auto marker = name.rfind(kTempMarker);
  if (marker == std::string_view::npos || marker == 0) return 0;
  std::string_view rest = name.substr(marker + kTempMarker.size());
  long long numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const auto* end = rest.data() + rest.size();
    const auto [next, ec] = std::from_chars(rest.data(), end, numbers[i]);
    if (ec != std::errc() || next == rest.data()) return 0;
    rest.remove_prefix(static_cast<size_t>(next - rest.data()));
    if (i < 2) {
      if (rest.empty() || rest.front() != '-') return 0;
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty() || numbers[0] <= 0 || numbers[0] > 0x7fffffff) return 0;
  return static_cast<pid_t>(numbers[0]);
}

bool ProcessRuns(pid_t pid) {
  if (::kill(pid, 0) == 0) return true;
  return errno != ESRCH;  // EPERM: it runs, as someone else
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
  // Messages name the path the caller gave; the work happens at the file the
  // links lead to, so the rename never replaces a link by a plain file.
  const std::filesystem::path target = FinalTarget(path);
  const std::filesystem::path temp = TempPathFor(target);
  struct stat replaced {};
  const bool keepMode = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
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
  // A save must not widen (or narrow) who may read the player's file.
  if (keepMode && ::fchmod(fd, replaced.st_mode & 07777) != 0) step_failed(AtomicWriteStep::Open, LastError());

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
  if (::rename(temp.c_str(), target.c_str()) != 0) step_failed(AtomicWriteStep::Rename, LastError());

  // The new content is in place; a failing folder flush is still reported,
  // since the rename may not survive a power cut.
  SyncFolder(target.parent_path(), path);
}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const std::string quoted = "\"" + path.string() + "\"";
  // Non-blocking open: a FIFO without a writer must not hang us here; it is
  // refused below like any other file that is not a regular one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) ReadFailed(LastError(), "cannot open " + quoted);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) ReadFailed(LastError(), "cannot read " + quoted);
  if (S_ISDIR(st.st_mode)) ReadFailed(std::make_error_code(std::errc::is_a_directory), quoted + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) ReadFailed(std::make_error_code(std::errc::invalid_argument), quoted + " is not a regular file");
  const std::string tooLarge = quoted + " is larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) ReadFailed(std::make_error_code(std::errc::file_too_large), tooLarge);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    if (std::error_code ec = RunReadHook(path)) ReadFailed(ec, "cannot read " + quoted);
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ReadFailed(LastError(), "cannot read " + quoted);
    }
    if (n == 0) break;
    // The file may grow while we read it; the bound holds all the same.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) ReadFailed(std::make_error_code(std::errc::file_too_large), tooLarge);
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

std::size_t RemoveStaleTempFiles(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  const pid_t self = ::getpid();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    const pid_t owner = TempFileOwner(entry.path().filename().string());
    if (owner == 0 || owner == self || ProcessRuns(owner)) continue;
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

namespace atomic_file_testing {
void SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}

void SetReadHook(ReadHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_read_hook = std::move(hook);
}
}  // namespace atomic_file_testing

}  // namespace engine
