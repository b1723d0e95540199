/*
 * Keeps typed settings in a map guarded by one mutex and mirrors them to a JSON file. Open or
 * OpenInMemory picks the backing, and setters pass through Set, which checks the key, stores the
 * value and calls Write while still holding the lock. Deletions write too, so each accepted change
 * rewrites the whole file. Getters read only the map and give the fallback when the key is absent
 * or holds another type.
 */
#include "engine/prefs.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/atomic_file.h"
#include "engine/log.h"

namespace engine {

Prefs& Prefs::Shared() {
  static Prefs prefs;
  return prefs;
}

void Prefs::OpenInMemory() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  // An empty path is what Write tests to skip the disk.
  file_.clear();
}

void Prefs::Open(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  entries_.clear();
  file_ = file;
  std::ifstream in(file, std::ios::binary);
  // file_ is already set here, so the first change creates the missing file.
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    auto j = nlohmann::json::parse(ss.str());
    // Valid JSON that is not an object, such as an array, takes the same path as a parse error.
    if (!j.is_object()) throw std::runtime_error("not an object");
    for (auto& [key, entry] : j.items()) {
      // Entries of an unknown shape are skipped, so they are gone from the file after the next
      // write.
      if (!entry.is_object()) continue;
      if (entry.contains("int") && entry["int"].is_number_integer())
        entries_[key] = entry["int"].get<int>();
      else if (entry.contains("float") && entry["float"].is_number())
        entries_[key] = entry["float"].get<float>();
      else if (entry.contains("text") && entry["text"].is_string())
        entries_[key] = entry["text"].get<std::string>();
    }
  } catch (const std::exception& e) {
    entries_.clear();
    auto aside = file;
    // The clock count gives each set-aside file its own name, so an earlier one is not replaced.
    // The rename must come before any Write, which would overwrite the unreadable file.
    aside += ".unreadable-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    Log::Error("Preferences file " + file.string() + " could not be read (" + e.what() + "); kept as " + aside.string());
  }
}

int Prefs::GetInt(const std::string& key, int fallback) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  // Types are not converted: a key stored as the float 2.0 gives the fallback here.
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

float Prefs::GetFloat(const std::string& key, float fallback) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

namespace {
// The file is JSON, which holds UTF-8 only: one text that is not would make
// every later write of the whole store fail, so it never gets in.
bool WritableText(const std::string& text) {
  // Building the JSON value accepts any bytes; it is dump, strict by default, that throws
  // type_error on invalid UTF-8.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// The key as a log line can show it, bad bytes replaced.
std::string Printable(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void Prefs::SetInt(const std::string& key, int value) { Set(key, value); }
void Prefs::SetFloat(const std::string& key, float value) { Set(key, value); }
void Prefs::SetString(const std::string& key, const std::string& value) {
  if (!WritableText(value)) {
    Log::Error("Preferences: the text for " + Printable(key) + " is not valid UTF-8; not stored");
    return;
  }
  Set(key, value);
}

bool Prefs::HasKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.count(key) > 0;
}

void Prefs::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
  // The file is rewritten even when the key was absent.
  Write();
}

void Prefs::DeleteAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  Write();
}

void Prefs::Set(const std::string& key, Value value) {
  if (!WritableText(key)) {
    Log::Error("Preferences: the key " + Printable(key) + " is not valid UTF-8; not stored");
    return;
  }
  // The mutex is not recursive, so callers must not hold it when they come here.
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(value);
  Write();
}

// The caller must hold mutex_; locking again here would deadlock.
void Prefs::Write() {
  if (file_.empty()) return;
  nlohmann::json j = nlohmann::json::object();
  for (auto& [key, value] : entries_) {
    // The type is stored as the inner name, as in {"volume": {"float": 0.5}}, so Open restores the
    // same alternative.
    if (auto* i = std::get_if<int>(&value)) j[key] = {{"int", *i}};
    else if (auto* f = std::get_if<float>(&value)) j[key] = {{"float", *f}};
    else j[key] = {{"text", std::get<std::string>(value)}};
  }
  try {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    WriteFileAtomic(file_, j.dump(2) + "\n");
  } catch (const std::exception& e) {
    // The value stays in memory for this run; the player keeps playing.
    Log::Error(std::string("Preferences could not be written: ") + e.what());
  }
}

}  // namespace engine
