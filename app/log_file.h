#pragma once
// The run's log written to the data folder as well, so a player can send it
// with a bug report: kelvash.log is this run, kelvash.log.1 the run before.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace app {

class LogFile {
 public:
  static constexpr std::uintmax_t kDefaultLimit = 1024 * 1024;

  // Moves the last run's log to kelvash.log.1 and starts a new kelvash.log;
  // a folder that cannot be written leaves only the console log.
  explicit LogFile(const std::filesystem::path& dataDir, std::uintmax_t limitBytes = kDefaultLimit);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return sink_ >= 0; }
  static std::filesystem::path Current(const std::filesystem::path& dataDir) { return dataDir / "kelvash.log"; }
  static std::filesystem::path Previous(const std::filesystem::path& dataDir) { return dataDir / "kelvash.log.1"; }

 private:
  void Append(char level, const std::string& text);

  std::mutex mutex_;
  std::ofstream out_;
  std::uintmax_t written_ = 0;
  std::uintmax_t limit_;
  bool full_ = false;
  int sink_ = -1;
};

}  // namespace app
