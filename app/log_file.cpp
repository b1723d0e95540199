/*
 * Adds a sink to the engine's log that appends each line to a file with its UTC time and a level
 * letter, up to a byte limit. The sink holds `this`, so it is added only once the file is open and
 * removed in the destructor, before the members go.
 */
#include "app/log_file.h"

#include <ctime>
#include <string>
#include <system_error>

#include "engine/log.h"

namespace app {
namespace {

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

LogFile::LogFile(const std::filesystem::path& dataDir, std::uintmax_t limitBytes) : limit_(limitBytes) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  const auto current = Current(dataDir);
  // The rename has to come before the open below, whose `trunc` would empty the last run's log.
  if (std::filesystem::is_regular_file(current, ec)) std::filesystem::rename(current, Previous(dataDir), ec);
  out_.open(current, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) return;
  sink_ = engine::Log::AddSink([this](const engine::LogLine& line) {
    const char level = line.level == engine::LogLevel::Error ? 'E' : line.level == engine::LogLevel::Warning ? 'W' : 'I';
    Append(level, line.text);
  });
}

LogFile::~LogFile() {
  if (sink_ >= 0) engine::Log::RemoveSink(sink_);
}

void LogFile::Append(char level, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (full_) return;
  std::string line = Stamp() + " " + level + " " + text + "\n";
  // A run that logs without end must not fill the player's disk: the file
  // stops at its limit with a line that says so.
  if (written_ + line.size() > limit_) {
    // With a limit of 100 and 90 bytes written, a line of 20 is dropped whole; `full_` then drops
    // shorter ones too.
    out_ << "[log truncated: limit of " << limit_ << " bytes reached]\n";
    out_.flush();
    full_ = true;
    return;
  }
  out_ << line;
  out_.flush();
  written_ += line.size();
}

}  // namespace app
