#pragma once
// Test doubles of the backend suite's dependency check and remote
// configuration. Each does what the test scripts: complete with a chosen
// status, fail, or hold its completions until the test releases them. They
// record what the game asked of them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "services/backend_dependencies.h"
#include "services/remote_config.h"
#include "services/remote_config_values.h"

namespace services {

// Completions the test holds back; released in order to the main thread of
// the world current at release.
class HeldCompletions {
 public:
  bool holding = false;
  // Runs `fn` now through the main thread, or keeps it while holding.
  void Deliver(std::function<void()> fn);
  // Posts what was held; returns how many.
  size_t Release();
  size_t held() const { return held_.size(); }

 private:
  std::vector<std::function<void()>> held_;
};

class ScriptedDependencyService final : public DependencyService {
 public:
  DependencyStatus status = DependencyStatus::Available;
  HeldCompletions completions;
  int checks = 0;

  void CheckAndFixDependencies(Completion done) override;
};

class ScriptedRemoteConfig final : public RemoteConfigService {
 public:
  // What the remote side holds; a successful fetch takes a copy.
  Defaults remoteValues;
  // The outcome of the next fetches.
  FetchStatus fetchStatus = FetchStatus::Success;
  HeldCompletions completions;

  // What the game asked.
  int setDefaultsCalls = 0;
  int fetchCalls = 0;
  int activateCalls = 0;
  std::vector<std::chrono::seconds> cacheExpirations;
  Defaults registeredDefaults;

  void SetDefaults(Defaults defaults, Completion done = {}) override;
  void Fetch(std::chrono::seconds cacheExpiration, FetchCompletion done) override;
  void Activate(ActivateCompletion done) override;

  std::string GetString(std::string_view key, ValueInfo* info = nullptr) const override;
  bool GetBoolean(std::string_view key, ValueInfo* info = nullptr) const override;
  std::int64_t GetLong(std::string_view key, ValueInfo* info = nullptr) const override;
  double GetDouble(std::string_view key, ValueInfo* info = nullptr) const override;

  // Puts values in force at once, as after a fetch and an activation.
  void SetActiveValues(Defaults values);

 private:
  // Shared with completions still on their way, which may outlive the double.
  std::shared_ptr<RemoteConfigValues> values_ = std::make_shared<RemoteConfigValues>();
};

}  // namespace services
