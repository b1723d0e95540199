#pragma once
// The values behind a remote configuration service: registered defaults,
// the last fetch and the values in force, with the typed reads. Shared by the
// embedded service and the test double, so both read values the same way.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/remote_config.h"

namespace services {

class RemoteConfigValues {
 public:
  using Map = RemoteConfigService::Defaults;

  void SetDefaults(Map defaults);
  // The result of a successful fetch: these are the remote values now, in
  // force after the next Activate.
  void StoreFetched(Map values);
  // True when values were waiting and are now in force.
  bool Activate();

  // The text in force and where it came from; nullopt for a key with neither.
  std::optional<std::string> Find(std::string_view key, ValueSource* source) const;

  std::string GetString(std::string_view key, ValueInfo* info) const;
  bool GetBoolean(std::string_view key, ValueInfo* info) const;
  std::int64_t GetLong(std::string_view key, ValueInfo* info) const;
  double GetDouble(std::string_view key, ValueInfo* info) const;

  // The conversions themselves, for whoever holds the text.
  static std::optional<bool> ParseBoolean(std::string_view text);
  static std::optional<std::int64_t> ParseLong(std::string_view text);
  static std::optional<double> ParseDouble(std::string_view text);

 private:
  mutable std::mutex mutex_;
  Map defaults_;
  std::optional<Map> fetched_;  // waiting for activation
  Map active_;
};

}  // namespace services
