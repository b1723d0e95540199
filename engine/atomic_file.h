#pragma once
// Writes a whole file so that a crash or a failure at any moment leaves either
// the old content or the new one on disk, never a torn file.
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace engine {

// Writes `bytes` to a fresh temporary file next to `path`, flushes it to disk,
// renames it over `path` and flushes the folder. On any failure the temporary
// file is removed, `path` is left as it was and std::system_error is thrown
// with a message naming the step and the file.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// The steps of WriteFileAtomic, in order, for the test hook below.
enum class AtomicWriteStep { Open, Write, SyncFile, Close, Rename, SyncFolder };

const char* AtomicWriteStepName(AtomicWriteStep step);

namespace atomic_file_testing {
// Called before each step; a non-zero error code makes that step fail with it.
// Tests also use it to stop the process at a chosen step. Empty = no hook.
using Hook = std::function<std::error_code(AtomicWriteStep step, const std::filesystem::path& temp)>;
void SetHook(Hook hook);
}  // namespace atomic_file_testing

}  // namespace engine
