/*
 * Answers dependency checks and remote-config calls from the script fields, passing each
 * completion to a HeldCompletions that posts it to the main thread or keeps it. Status and remote
 * values are copied when the call is made, but fetched and activated values reach the store only
 * when the completion runs. A held fetch therefore changes nothing the game can read until it is
 * released and the main thread gets to it.
 */
#include "services/testing/scripted_backend.h"

#include <utility>

#include "services/internal/main_thread_delivery.h"

namespace services {

void HeldCompletions::Deliver(std::function<void()> fn) {
  if (holding) {
    held_.push_back(std::move(fn));
  } else {
    DeliverOnMainThread(std::move(fn));
  }
}

size_t HeldCompletions::Release() {
  // The list is emptied before posting, and holding stays as it was. Only the functions inside are
  // moved from, so three held still count as 3 below.
  auto held = std::exchange(held_, {});
  for (auto& fn : held) DeliverOnMainThread(std::move(fn));
  return held.size();
}

void ScriptedDependencyService::CheckAndFixDependencies(Completion done) {
  ++checks;
  completions.Deliver([done = std::move(done), status = status] {
    if (done) done(status);
  });
}

void ScriptedRemoteConfig::SetDefaults(Defaults defaults, Completion done) {
  ++setDefaultsCalls;
  registeredDefaults = defaults;
  // Defaults are registered at once even while completions are held; only the notice waits.
  values_->SetDefaults(std::move(defaults));
  completions.Deliver([done = std::move(done)] {
    if (done) done();
  });
}

void ScriptedRemoteConfig::Fetch(std::chrono::seconds cacheExpiration, FetchCompletion done) {
  ++fetchCalls;
  cacheExpirations.push_back(cacheExpiration);
  const auto status = fetchStatus;
  // The values arrive with the completion, as they would over the network.
  completions.Deliver([store = values_, done = std::move(done), status, values = remoteValues]() mutable {
    if (status == FetchStatus::Success) store->StoreFetched(std::move(values));
    if (done) done(status);
  });
}

void ScriptedRemoteConfig::Activate(ActivateCompletion done) {
  ++activateCalls;
  completions.Deliver([store = values_, done = std::move(done)] {
    const bool changed = store->Activate();
    if (done) done(changed);
  });
}

std::string ScriptedRemoteConfig::GetString(std::string_view key, ValueInfo* info) const {
  return values_->GetString(key, info);
}
bool ScriptedRemoteConfig::GetBoolean(std::string_view key, ValueInfo* info) const {
  return values_->GetBoolean(key, info);
}
std::int64_t ScriptedRemoteConfig::GetLong(std::string_view key, ValueInfo* info) const {
  return values_->GetLong(key, info);
}
double ScriptedRemoteConfig::GetDouble(std::string_view key, ValueInfo* info) const {
  return values_->GetDouble(key, info);
}

void ScriptedRemoteConfig::SetActiveValues(Defaults values) {
  values_->StoreFetched(std::move(values));
  values_->Activate();
}

}  // namespace services
