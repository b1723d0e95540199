/*
 * Serves configuration values from registered defaults and one optional local JSON file. Fetch
 * reads the file through ReadFile and ParseOverrides and hands the result to values_, Activate
 * brings the fetched set into use, and the getters only forward to values_. SetDefaults, Fetch and
 * Activate do their work before they return and send just the completion through
 * DeliverOnMainThread. fetchMutex_ guards lastFetch_ alone and is not held while the file is read.
 */
#include "services/embedded_remote_config.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/log.h"
#include "services/internal/main_thread_delivery.h"

namespace services {

// An empty folder must stay an empty path: joined with kFileName it would become a relative path,
// looked up in the working directory.
EmbeddedRemoteConfig::EmbeddedRemoteConfig(std::filesystem::path dataFolder)
    : file_(dataFolder.empty() ? std::filesystem::path() : dataFolder / kFileName) {}

void EmbeddedRemoteConfig::SetDefaults(Defaults defaults, Completion done) {
  values_.SetDefaults(std::move(defaults));
  DeliverOnMainThread([done = std::move(done)] {
    if (done) done();
  });
}

void EmbeddedRemoteConfig::Fetch(std::chrono::seconds cacheExpiration, FetchCompletion done) {
  FetchStatus status = FetchStatus::Success;
  const auto now = std::chrono::steady_clock::now();
  bool fresh = false;
  {
    std::lock_guard lock(fetchMutex_);
    // With an expiration of 60 s, a fetch 59 s after the last good one skips the file and reports
    // Success, while one at exactly 60 s reads again. Zero or less, or no good fetch yet, also
    // reads.
    fresh = cacheExpiration.count() > 0 && lastFetch_ && now - *lastFetch_ < cacheExpiration;
  }
  if (!fresh) {
    if (auto values = ReadFile()) {
      values_.StoreFetched(std::move(*values));
      std::lock_guard lock(fetchMutex_);
      // Stamped only after a good read, so a failed fetch cannot make a later one count as fresh.
      lastFetch_ = now;
    } else {
      status = FetchStatus::Failure;
    }
  }
  DeliverOnMainThread([done = std::move(done), status] {
    if (done) done(status);
  });
}

void EmbeddedRemoteConfig::Activate(ActivateCompletion done) {
  const bool changed = values_.Activate();
  DeliverOnMainThread([done = std::move(done), changed] {
    if (done) done(changed);
  });
}

std::string EmbeddedRemoteConfig::GetString(std::string_view key, ValueInfo* info) const {
  return values_.GetString(key, info);
}
bool EmbeddedRemoteConfig::GetBoolean(std::string_view key, ValueInfo* info) const {
  return values_.GetBoolean(key, info);
}
std::int64_t EmbeddedRemoteConfig::GetLong(std::string_view key, ValueInfo* info) const {
  return values_.GetLong(key, info);
}
double EmbeddedRemoteConfig::GetDouble(std::string_view key, ValueInfo* info) const {
  return values_.GetDouble(key, info);
}

std::optional<RemoteConfigService::Defaults> EmbeddedRemoteConfig::ParseOverrides(std::string_view text,
                                                                                  std::string& error) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Not only parse errors: a number past the double range is out_of_range.
    error = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = std::string("expected one JSON object, found ") + json.type_name();
    return std::nullopt;
  }
  Defaults values;
  for (const auto& [key, value] : json.items()) {
    if (value.is_null()) {
      error = "the value of \"" + key + "\" is null";
      return std::nullopt;
    }
    // A text that is not UTF-8 cannot come out of the parser, so dump never throws here.
    values.emplace(key, value.is_string() ? value.get<std::string>() : value.dump());
  }
  return values;
}

std::optional<RemoteConfigService::Defaults> EmbeddedRemoteConfig::ReadFile() const {
  if (file_.empty()) return Defaults{};
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  // Tested before ec, because status may set ec for a missing file too, and that case is an empty
  // set, not a failure.
  if (status.type() == std::filesystem::file_type::not_found) return Defaults{};
  const auto fail = [&](const std::string& reason) {
    engine::Log::Error("Remote configuration file '" + file_.string() + "' ignored: " + reason);
    return std::nullopt;
  };
  if (ec) return fail(ec.message());
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  const auto size = std::filesystem::file_size(file_, ec);
  if (ec) return fail(ec.message());
  // Refused before any of it is read into memory; a file of exactly 1048576 bytes still passes.
  if (size > kMaxFileBytes) return fail("larger than " + std::to_string(kMaxFileBytes) + " bytes");
  std::ifstream in(file_, std::ios::binary);
  if (!in) return fail("cannot be opened");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot be read");
  std::string error;
  auto values = ParseOverrides(text, error);
  if (!values) return fail(error);
  return values;
}

}  // namespace services
