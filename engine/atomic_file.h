#pragma once
// Whole-file reads and writes for the player's data: a write survives a crash
// or a failure at any moment (the old content or the new one, never a torn
// file); a read takes only a regular file of bounded size, so a stray FIFO or
// device at a data path cannot hang or exhaust the game.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

// Writes `bytes` to a fresh temporary file next to `path`, flushes it to disk,
// renames it over `path` and flushes the folder. On any failure the temporary
// file is removed, `path` is left as it was and std::system_error is thrown
// with a message naming the step and the file.
// The replaced file keeps its permission bits. When `path` is a symbolic link
// the file it points to is replaced (the temporary file lies beside that
// file, so the rename stays within one folder) and the link stays a link.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Reads the whole file at `path`, following symbolic links. Throws
// std::system_error when it cannot be opened or read, when it is not a regular
// file (a folder: is_a_directory; a FIFO, device or socket: invalid_argument),
// or when it holds more than `maxBytes` (file_too_large).
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// Removes the temporary files that interrupted writes (a killed process)
// left in `folder`: those whose writing process no longer runs. Files of
// living processes, this one included, may still be in use and stay.
// Returns how many were removed; a folder that cannot be listed gives 0.
std::size_t RemoveStaleTempFiles(const std::filesystem::path& folder);

// The steps of WriteFileAtomic, in order, for the test hook below.
enum class AtomicWriteStep { Open, Write, SyncFile, Close, Rename, SyncFolder };

const char* AtomicWriteStepName(AtomicWriteStep step);

namespace atomic_file_testing {
// Called before each step; a non-zero error code makes that step fail with it.
// Tests also use it to stop the process at a chosen step. Empty = no hook.
using Hook = std::function<std::error_code(AtomicWriteStep step, const std::filesystem::path& temp)>;
void SetHook(Hook hook);

// Called in ReadRegularFile in place of each read from the open file; a
// non-zero error code makes that read fail with it, as the disk would.
using ReadHook = std::function<std::error_code(const std::filesystem::path& path)>;
void SetReadHook(ReadHook hook);
}  // namespace atomic_file_testing

}  // namespace engine
