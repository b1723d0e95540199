#pragma once
// The key-value preference store: typed entries (int, float, text) kept in one
// small JSON file in the data folder, rewritten atomically on every change so
// a setting is never half-written.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace engine {

class Prefs {
 public:
  // The store the game uses; bound to "<data folder>/prefs.json" by Application.
  static Prefs& Shared();

  // Points the store at a file and reads it; a missing or unreadable file
  // gives an empty store (an unreadable one is kept aside, not overwritten).
  void Open(const std::filesystem::path& file);
  // Keeps entries in memory only (headless tests).
  void OpenInMemory();

  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = {}) const;
  // A key or a text that is not valid UTF-8 is refused with an error line and
  // leaves the entry as it was; the file only holds what it can write back.
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  void Set(const std::string& key, Value value);
  void Write();
  mutable std::mutex mutex_;
  std::map<std::string, Value> entries_;
  std::filesystem::path file_;
};

}  // namespace engine
