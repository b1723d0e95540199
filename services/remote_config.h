#pragma once
// Remote configuration: named values that the game's author can change
// without a release. The game registers local defaults, fetches the values
// the remote side holds, activates them, and reads a value by key whenever it
// needs it. A value comes from the last activated fetch, else from the
// registered defaults; a key that has neither reads as empty text, false or 0.
//
// The game reaches the service through RemoteConfig(); the program installs
// it with SetRemoteConfig at start-up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace services {

// Where a value read came from.
enum class ValueSource {
  Static,   // neither fetched nor a default: the empty text, false or 0
  Default,  // a registered default
  Remote,   // the last activated fetch
};

// What a typed read found, for callers that must tell a missing or
// unreadable value from a real 0 or false.
struct ValueInfo {
  ValueSource source = ValueSource::Static;
  // False when the text could not be read as the type asked for; the read
  // then gives false or 0.
  bool conversionSuccessful = true;
};

enum class FetchStatus { Success, Failure, Throttled };

class RemoteConfigService {
 public:
  using Defaults = std::map<std::string, std::string, std::less<>>;
  using FetchCompletion = std::function<void(FetchStatus)>;
  // True when the activation changed the values in force.
  using ActivateCompletion = std::function<void(bool)>;
  using Completion = std::function<void()>;

  virtual ~RemoteConfigService() = default;

  // Every asynchronous call is made on the main thread of the current world,
  // and its completion runs later on that world's main thread, once, never
  // inside the call (and not at all when the world has ended first).

  // Replaces the registered defaults.
  virtual void SetDefaults(Defaults defaults, Completion done = {}) = 0;
  // Brings in the remote values, unless the last successful fetch is younger
  // than `cacheExpiration` (zero always fetches). Fetched values are not in
  // force until activated.
  virtual void Fetch(std::chrono::seconds cacheExpiration, FetchCompletion done) = 0;
  // Puts the last fetched values in force.
  virtual void Activate(ActivateCompletion done) = 0;

  // Typed reads of the value in force; any thread.
  virtual std::string GetString(std::string_view key, ValueInfo* info = nullptr) const = 0;
  // "true", "1", "yes", "on" (any case) are true; "false", "0", "no", "off"
  // and the empty text are false; any other text is false and not converted.
  virtual bool GetBoolean(std::string_view key, ValueInfo* info = nullptr) const = 0;
  // A decimal integer in the 64-bit range, optionally signed; anything else is
  // 0 and not converted.
  virtual std::int64_t GetLong(std::string_view key, ValueInfo* info = nullptr) const = 0;
  // A decimal number; anything else is 0 and not converted.
  virtual double GetDouble(std::string_view key, ValueInfo* info = nullptr) const = 0;
};

// The process-wide service; until one is set, an embedded service with no
// override file (it serves the registered defaults).
std::shared_ptr<RemoteConfigService> RemoteConfig();
// nullptr goes back to that plain embedded service, with nothing registered.
void SetRemoteConfig(std::shared_ptr<RemoteConfigService> service);

}  // namespace services
