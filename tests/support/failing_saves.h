#pragma once
// While one lives, every write of the save file fails as on a full disk;
// other files (preferences, journals, ledgers) are written as usual.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/log.h"

namespace test {

class FailingSaves {
 public:
  FailingSaves() {
    engine::atomic_file_testing::SetHook([](engine::AtomicWriteStep step, const std::filesystem::path& temp) {
      if (step == engine::AtomicWriteStep::Rename && temp.filename().string().rfind("01bdf2e457674.bin", 0) == 0)
        return std::make_error_code(std::errc::no_space_on_device);
      return std::error_code{};
    });
  }
  ~FailingSaves() { engine::atomic_file_testing::SetHook({}); }
  FailingSaves(const FailingSaves&) = delete;
  FailingSaves& operator=(const FailingSaves&) = delete;
};

// The error lines of `log` about the save file (other errors, such as a
// level pack still loading, come and go with timing).
inline size_t SaveErrorLines(const engine::LogCapture& log) {
  size_t n = 0;
  for (const auto& line : log.Texts(engine::LogLevel::Error))
    if (line.find("01bdf2e457674.bin") != std::string::npos) ++n;
  return n;
}

}  // namespace test
