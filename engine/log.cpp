/*
 * Delivers each log line to standard error, when the console is on, and to the registered sinks.
 * One process-wide table under a mutex holds the sinks, the id counter and the console switch. A
 * write copies what it needs under that lock and delivers after releasing it. Captures are
 * ordinary sinks that store lines under a mutex of their own.
 */
#include "engine/log.h"

#include <atomic>
#include <cstdio>

namespace engine {
namespace {

struct SinkTable {
  std::mutex mutex;
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextId = 1;
  bool console = true;
};

// Built on first use, so logging from another file's static initialisers finds a ready table.
SinkTable& Table() {
  static SinkTable table;
  return table;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[info] ";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
  }
  return "";
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogLine line{level, std::string(text)};
  // The copies are called after the lock ends: the mutex isn't recursive, so a sink that logs or
  // adds a sink would otherwise deadlock.
  std::vector<Sink> sinks;
  bool console;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    sinks.reserve(t.sinks.size());
    for (auto& [id, sink] : t.sinks) sinks.push_back(sink);
    console = t.console;
  }
  if (console) std::fprintf(stderr, "%s%s\n", Prefix(level), line.text.c_str());
  for (auto& sink : sinks) sink(line);
}

int Log::AddSink(Sink sink) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  int id = t.nextId++;
  t.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  // An id that matches no entry removes nothing.
  std::erase_if(t.sinks, [id](auto& entry) { return entry.first == id; });
}

void Log::SetConsoleEnabled(bool enabled) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  t.console = enabled;
}

LogCapture::LogCapture() {
  id_ = Log::AddSink([this](const LogLine& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

// Compares the whole text, not a part of it: "disk" doesn't match a line "disk full".
bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (auto& l : lines_)
    if (l.level == level && l.text == text) return true;
  return false;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
