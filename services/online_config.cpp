/*
 * Turns the configuration text into an OnlineConfig whose addresses are fully resolved. Loading
 * checks that the file exists and how large it is, then hands its whole text to the parser, which
 * reads each key through small helpers that throw at the first bad value. Base addresses are read
 * before the calls built on them, so overriding one base moves the calls below it, while a call's
 * own key still wins.
 */
#include "services/online_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace services::online {

namespace {

using nlohmann::json;

// A null counts as absent. A value of another type throws even for an optional key.
std::string Text(const json& j, const char* key, bool required, std::string fallback = {}) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) throw OnlineDataError(std::string("online.json: \"") + key + "\" is missing");
    return fallback;
  }
  if (!it->is_string()) throw OnlineDataError(std::string("online.json: \"") + key + "\" must be a text");
  std::string value = it->get<std::string>();
  if (required && value.empty()) throw OnlineDataError(std::string("online.json: \"") + key + "\" is empty");
  // An optional key set to empty text keeps the fallback, just as if it were absent.
  return value.empty() ? fallback : value;
}

double Number(const json& j, const char* key, double fallback, double min, double max) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw OnlineDataError(std::string("online.json: \"") + key + "\" must be a number");
  double v = it->get<double>();
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused
  // too.
  if (!(v >= min && v <= max))
    throw OnlineDataError(std::string("online.json: \"") + key + "\" must be between " + std::to_string(min) +
                          " and " + std::to_string(max));
  return v;
}

std::string Trimmed(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string Address(const json& j, const char* key, std::string fallback) {
  std::string url = Trimmed(Text(j, key, false, std::move(fallback)));
  if (!IsSafeEndpoint(url))
    throw OnlineDataError(std::string("online.json: \"") + key +
                          "\" must be an https address (or http to this machine)");
  return url;
}

}  // namespace

OnlineConfig ParseOnlineConfig(std::string_view text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    throw OnlineDataError(std::string("online.json is no JSON: ") + e.what());
  }
  // An array or a plain number is valid JSON as well, but holds no keys to look up.
  if (!j.is_object()) throw OnlineDataError("online.json must hold one JSON object");

  OnlineConfig c;
  c.projectId = Text(j, "projectId", true);
  c.apiKey = Text(j, "apiKey", true);
  c.appId = Text(j, "appId", true);
  c.clientToken = Text(j, "clientToken", true);
  // The struct's own initial values serve as the fallbacks here.
  c.providerId = Text(j, "providerId", false, c.providerId);
  c.requestUri = Text(j, "requestUri", false, c.requestUri);

  // Base addresses of each service, then any single call.
  std::string auth = Address(j, "authUrl", "https://identitytoolkit.googleapis.com/v1");
  std::string secureToken = Address(j, "secureTokenUrl", "https://securetoken.googleapis.com/v1");
  std::string graph = Address(j, "graphUrl", "https://graph.facebook.com/v2.6");
  c.signInWithIdpUrl = Address(j, "signInWithIdpUrl", auth + "/accounts:signInWithIdp");
  c.tokenUrl = Address(j, "tokenUrl", secureToken + "/token");
  c.databaseUrl = Address(j, "databaseUrl", "https://" + c.projectId + "-default-rtdb.firebaseio.com");
  c.deviceLoginUrl = Address(j, "deviceLoginUrl", graph + "/device/login");
  c.deviceStatusUrl = Address(j, "deviceStatusUrl", graph + "/device/login_status");
  c.meUrl = Address(j, "meUrl", graph + "/me");
  c.storageUrl = Address(j, "storageUrl",
                         "https://firebasestorage.googleapis.com/v0/b/" + c.projectId + ".appspot.com/o");
  while (!c.storageUrl.empty() && c.storageUrl.back() == '/') c.storageUrl.pop_back();

  // Seconds may be fractional: 0.05 becomes 50 milliseconds. The lower bound keeps the cast from
  // giving 0, which libcurl reads as no time limit.
  c.limits.timeout = std::chrono::milliseconds(long(Number(j, "timeoutSeconds", 15, 0.05, 600) * 1000));
  c.limits.connectTimeout =
      std::chrono::milliseconds(long(Number(j, "connectTimeoutSeconds", 10, 0.05, 600) * 1000));
  // The default is 1 MiB, within a range of 1 KiB to 64 MiB.
  c.limits.maxBodyBytes = std::size_t(Number(j, "maxResponseBytes", 1 << 20, 1024, 64 << 20));
  // At the upper bound of 3000, a token that lives 3600 seconds still gets 600 seconds of use
  // before its refresh is due.
  c.refreshMargin = std::chrono::seconds(long(Number(j, "refreshMarginSeconds", 300, 0, 3000)));
  return c;
}

std::optional<OnlineConfig> LoadOnlineConfig(const std::filesystem::path& dataFolder) {
  const auto path = dataFolder / kOnlineConfigFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  // The size is checked before reading, so a file over 1 MiB is not loaded into memory. ec is
  // tested first because the size means nothing after an error.
  if (auto size = std::filesystem::file_size(path, ec); ec || size > (1u << 20))
    throw OnlineDataError("online.json cannot be read or is too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OnlineDataError("online.json cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseOnlineConfig(text.str());
}

}  // namespace services::online
