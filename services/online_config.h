#pragma once
// The configuration of the real online clients: "online.json" in the data
// folder. With no such file the program uses the embedded online services.
// Every address can point at an emulator or a loopback server; none of the
// keys is built into the program. README.md documents the file.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/internal/online_http.h"

namespace services::online {

struct OnlineConfig {
  std::string projectId;
  std::string apiKey;       // the backend's web API key
  std::string appId;        // the social network's app id
  std::string clientToken;  // the social network's client token (device login)
  std::string providerId = "facebook.com";
  std::string requestUri = "http://localhost";

  // Full addresses of each call.
  std::string signInWithIdpUrl;  // accounts:signInWithIdp
  std::string tokenUrl;          // secure-token refresh
  std::string databaseUrl;       // the database root, no trailing slash
  std::string deviceLoginUrl;    // device/login
  std::string deviceStatusUrl;   // device/login_status
  std::string meUrl;             // the logged-in user's profile
  std::string storageUrl;        // the file storage's objects ("…/v0/b/<bucket>/o"), no trailing slash

  HttpLimits limits;
  // An ID token is refreshed when it has less than this left.
  std::chrono::seconds refreshMargin{300};
};

// The file's name in the data folder.
inline constexpr const char* kOnlineConfigFile = "online.json";

// Reads the configuration text. Throws OnlineDataError for text that is no
// JSON object, a missing required key, a value of the wrong type, or an
// address that is neither https nor http to this machine.
OnlineConfig ParseOnlineConfig(std::string_view json);

// Nothing when the data folder has no "online.json"; throws OnlineDataError
// when it has one that cannot be read.
std::optional<OnlineConfig> LoadOnlineConfig(const std::filesystem::path& dataFolder);

}  // namespace services::online
