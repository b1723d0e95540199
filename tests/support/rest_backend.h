#pragma once
// A real HTTP server on the loopback interface that answers like the online
// backend and the social network for the calls the game's clients make:
// accounts:signInWithIdp, the secure-token refresh, the realtime database's
// GET and PUT of "<path>.json?auth=..." with the per-user rule (users/$uid
// only with an unexpired ID token of that uid: 401 {"error":"Permission
// denied"} otherwise; a value kept as the database keeps it, with no nulls
// and no empty lists or records), and the social network's device login
// with /me.
// Faults on command: 5xx answers, malformed JSON, oversize bodies, stalls.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/online_config.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace test {

class RestBackend {
 public:
  static constexpr const char* kApiKey = "loopback-api-key";
  static constexpr const char* kAppId = "1234567890";
  static constexpr const char* kClientToken = "loopback-client-token";

  enum class Route { SignIn, Token, Database, DeviceLogin, DeviceStatus, Me };
  enum class Fault {
    None,
    ServerError,  // 503 with an HTML page
    Malformed,    // 200 with a body that is no JSON
    Oversize,     // 200 with 2 MiB of JSON
    Stall,        // no answer until the server stops (the client's time-out ends it)
    Redirect,     // 307 to the same call on this server
  };
  // How the player answers the device-login code after `pendingPolls` polls.
  enum class DeviceAnswer { Approve, Expire, Refuse };

  RestBackend();
  ~RestBackend();
  RestBackend(const RestBackend&) = delete;
  RestBackend& operator=(const RestBackend&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  // A configuration with every address on this server, short time-outs and
  // a 64 KiB reply limit.
  services::online::OnlineConfig Config() const;

  // A social network user whose access token is `accessToken`.
  void AddSocialUser(const std::string& accessToken, const std::string& socialId, const std::string& email,
                     bool emailVerified = true);
  // The backend id the sign-in gives the social user `socialId`.
  static std::string UidFor(const std::string& socialId) { return "uid-" + socialId; }
  // Lifetime of the ID tokens handed out from now on ("expiresIn").
  void SetIdTokenLifetime(int seconds);
  // Every later sign-in answers with this user id instead (a hostile peer).
  void SetLocalIdOverride(std::optional<std::string> localId);

  void SetFault(Route route, Fault fault);
  // The next call of `route` waits this long before it is answered (a slow
  // network or server), then is answered as usual.
  void DelayNext(Route route, std::chrono::milliseconds delay);
  void SetDeviceLogin(int pendingPolls, DeviceAnswer answer, std::string accessToken);

  int Count(Route route) const;
  // The stored raw JSON at `path` ("users/uid-1"), if any.
  std::optional<std::string> Stored(const std::string& path) const;
  void Store(const std::string& path, const std::string& json);
  // Request targets as sent (escaped), with the query's tokens left out.
  std::vector<std::string> Targets() const;
  // The ID tokens the database saw, in order.
  std::vector<std::string> DatabaseTokens() const;
  // Every text the server received (targets, headers and bodies), to look
  // for secrets where they must not be.
  std::string Everything() const;

 private:
  struct Token {
    std::string uid;
    std::chrono::steady_clock::time_point expires;
  };
  struct SocialUser {
    std::string socialId, email;
    bool verified = true;
  };
  bool Faulted(Route route, const httplib::Request& request, httplib::Response& response);
  std::string IssueIdToken(const std::string& uid);  // mutex held

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  std::map<std::string, SocialUser> socialUsers_;  // by access token
  std::map<std::string, Token> idTokens_;
  std::map<std::string, std::string> refreshTokens_;  // to uid
  std::map<std::string, std::string> store_;
  std::map<Route, Fault> faults_;
  std::map<Route, int> counts_;
  std::map<Route, std::chrono::milliseconds> delays_;
  std::vector<std::string> targets_, dbTokens_;
  std::string everything_;
  int lifetime_ = 3600;
  std::optional<std::string> localIdOverride_;
  int serial_ = 0;
  int pendingPolls_ = 0;
  DeviceAnswer deviceAnswer_ = DeviceAnswer::Approve;
  std::string deviceToken_;
  int polls_ = 0;
};

}  // namespace test
