#pragma once
// The embedded remote configuration: no account, no network. It serves the
// registered defaults, overridden by the values of an optional JSON file in
// the data folder, "remote_config.json":
//
//   { "rating_ratio": 10, "show_fb_invite": true,
//     "ad_display_data": { "level": 10, "before": 2, "after": 1 } }
//
// One object, key to value. A text is the value itself; a number or true or
// false stands for its JSON text ("10", "true"); an object or an array stands
// for its compact JSON text, so JSON-valued keys may be written out as
// objects. Each fetch reads the file afresh (the values count once
// activated). No file means the remote side holds no values, so the defaults
// serve. A file that cannot be read, is not one JSON object, holds a null or is
// larger than kMaxFileBytes is an error line, and the fetch fails and changes
// nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "services/remote_config.h"
#include "services/remote_config_values.h"

namespace services {

class EmbeddedRemoteConfig final : public RemoteConfigService {
 public:
  static constexpr std::string_view kFileName = "remote_config.json";
  static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

  // An empty folder means no override file at all.
  explicit EmbeddedRemoteConfig(std::filesystem::path dataFolder = {});

  void SetDefaults(Defaults defaults, Completion done = {}) override;
  void Fetch(std::chrono::seconds cacheExpiration, FetchCompletion done) override;
  void Activate(ActivateCompletion done) override;

  std::string GetString(std::string_view key, ValueInfo* info = nullptr) const override;
  bool GetBoolean(std::string_view key, ValueInfo* info = nullptr) const override;
  std::int64_t GetLong(std::string_view key, ValueInfo* info = nullptr) const override;
  double GetDouble(std::string_view key, ValueInfo* info = nullptr) const override;

  // The override file's values as texts; nullopt (with `error` set) when the
  // text is not one JSON object of non-null values.
  static std::optional<Defaults> ParseOverrides(std::string_view text, std::string& error);

  const std::filesystem::path& filePath() const { return file_; }

 private:
  // Reads the file: the values, or nullopt after an error line.
  std::optional<Defaults> ReadFile() const;

  const std::filesystem::path file_;  // empty: no file
  RemoteConfigValues values_;
  std::mutex fetchMutex_;
  std::optional<std::chrono::steady_clock::time_point> lastFetch_;
};

}  // namespace services
