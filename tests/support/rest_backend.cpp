/*
 * Plays the sign-in, token, database and device login services over real HTTP on a loopback port.
 * A sign-in turns a registered social token into an ID token and a refresh token, the token route
 * renews them, and the database accepts only an unexpired ID token on its own user's path. Each
 * route calls Faulted first, which logs and counts the request and may delay or spoil the answer.
 * Handlers run on server threads while tests set and read the same state, so both sides take
 * mutex_.
 */
#include "support/rest_backend.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "services/cloud_database.h"

namespace test {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The nested error form: status 400 gives {"error": {"code": 400, "message": "..."}}.
void Error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", {{"code", status}, {"message", message}}}}.dump(), "application/json");
}

// The database's own error form: {"error": "text"}.
void DbError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump(), "application/json");
}

// Decodes a form body into a map. A field that was not sent then reads as an empty string through
// operator[], which the handlers rely on when they compare fields; a repeated key keeps one value.
std::map<std::string, std::string> Form(const std::string& body) {
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  return {params.begin(), params.end()};
}

}  // namespace

RestBackend::RestBackend() : server_(std::make_unique<httplib::Server>()) {
  // Recorded before the answer goes out, so a client that has its answer finds its request here.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    // Without a '?' find gives npos and substr keeps the whole target. "/v1/token?key=abc" is
    // listed as "POST /v1/token".
    std::string target = req.target.substr(0, req.target.find('?'));
    targets_.push_back(req.method + " " + target);
    // Here the query stays in, and the headers follow. The body is not read yet at this stage;
    // Faulted adds it later.
    everything_ += req.method + " " + req.target + "\n";
    for (const auto& [k, v] : req.headers) everything_ += k + ": " + v + "\n";
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Post("/v1/accounts:signInWithIdp", [this](const httplib::Request& req, httplib::Response& res) {
    // Faulted takes mutex_ itself and may wait for long, so it is called before the handler takes
    // its own lock; waiting under the lock would hold up the other requests and the test's calls.
    if (Faulted(Route::SignIn, req, res)) return;
    if (req.get_param_value("key") != kApiKey) return Error(res, 400, "API key not valid. Please pass a valid API key.");
    // With exceptions off, bad JSON gives a discarded value, which is no object and so ends in the
    // 400 below.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("returnSecureToken", false) || !body.contains("requestUri") ||
        !body["postBody"].is_string())
      return Error(res, 400, "INVALID_REQUEST");
    // The postBody is a form-encoded string inside the JSON, so it needs a second parse.
    auto form = Form(body["postBody"].get<std::string>());
    if (form["providerId"] != "facebook.com") return Error(res, 400, "INVALID_PROVIDER_ID");
    std::lock_guard lock(mutex_);
    auto user = socialUsers_.find(form["access_token"]);
    if (user == socialUsers_.end())
      return Error(res, 400, "INVALID_IDP_RESPONSE : Bad access token: " + form["access_token"]);
    // A set override wins over the uid derived from the social id, so a test can have the answer
    // name another user.
    std::string uid = localIdOverride_ ? *localIdOverride_ : UidFor(user->second.socialId);
    // One serial feeds refresh tokens, ID tokens and device codes, so none repeats a number. With
    // serial_ at 4, this is "refresh-5" and the ID token below starts with "idtoken-6-".
    std::string refresh = "refresh-" + std::to_string(++serial_);
    refreshTokens_[refresh] = uid;
    // The lifetime goes out as text, "3600" and not 3600. Field names are in camel case here but
    // in snake case in the token route's reply.
    json reply = {{"kind", "identitytoolkit#VerifyAssertionResponse"},
                  {"providerId", "facebook.com"},
                  {"federatedId", user->second.socialId},
                  {"localId", uid},
                  {"email", user->second.email},
                  {"emailVerified", user->second.verified},
                  {"idToken", IssueIdToken(uid)},
                  {"refreshToken", refresh},
                  {"expiresIn", std::to_string(lifetime_)}};
    res.set_content(reply.dump(), "application/json");
  });

  server_->Post("/v1/token", [this](const httplib::Request& req, httplib::Response& res) {
    if (Faulted(Route::Token, req, res)) return;
    if (req.get_param_value("key") != kApiKey) return Error(res, 400, "API key not valid. Please pass a valid API key.");
    auto form = Form(req.body);
    if (form["grant_type"] != "refresh_token") return Error(res, 400, "INVALID_GRANT_TYPE");
    std::lock_guard lock(mutex_);
    auto it = refreshTokens_.find(form["refresh_token"]);
    if (it == refreshTokens_.end()) return Error(res, 400, "INVALID_REFRESH_TOKEN");
    // Copied out first, because the erase below ends the iterator's life.
    std::string uid = it->second;
    refreshTokens_.erase(it);  // each refresh hands out a new refresh token
    // The old token is gone by now, so a client that sends it again gets INVALID_REFRESH_TOKEN; it
    // has to keep the newest one.
    std::string refresh = "refresh-" + std::to_string(++serial_);
    refreshTokens_[refresh] = uid;
    json reply = {{"id_token", IssueIdToken(uid)},
                  {"refresh_token", refresh},
                  {"expires_in", std::to_string(lifetime_)},
                  {"token_type", "Bearer"},
                  {"user_id", uid}};
    res.set_content(reply.dump(), "application/json");
  });

  auto database = [this](const httplib::Request& req, httplib::Response& res) {
    if (Faulted(Route::Database, req, res)) return;
    // The path as the client escaped it: one segment per key.
    std::string target = req.target.substr(0, req.target.find('?'));
    // Cuts the 4 characters of "/db/" and the 5 of ".json": "/db/users/abc.json" has 18, which
    // leaves the 9 of "users/abc". Decoding comes after the cut, and a plus sign stays a plus.
    std::string path = httplib::detail::decode_url(target.substr(4, target.size() - 4 - 5), false);
    std::string auth = req.get_param_value("auth");
    std::lock_guard lock(mutex_);
    // Noted before the checks, so refused tokens are in the list too.
    dbTokens_.push_back(auth);
    // The rules: users/$uid, read and write only by that uid.
    auto token = idTokens_.find(auth);
    std::string prefix = "users/";
    // The rest of the path must equal the uid exactly: "users/abc/x" leaves "abc/x" and is denied
    // to abc. The test against end() comes first, as the iterator may not be followed without it.
    bool own = token != idTokens_.end() && path.rfind(prefix, 0) == 0 && path.substr(prefix.size()) == token->second.uid;
    // Checked before ownership, so an expired token is reported as expired even on another user's
    // path, while an unknown one gets "Permission denied". A lifetime of 0 expires at once.
    if (token != idTokens_.end() && Clock::now() >= token->second.expires)
      return DbError(res, 401, "Auth token is expired");
    if (!own) return DbError(res, 401, "Permission denied");
    if (req.method == "PUT") {
      if (!json::accept(req.body)) return DbError(res, 400, "Invalid data; couldn't parse JSON object.");
      // Kept as the database keeps it: no nulls, no empty lists or records.
      if (auto kept = services::clouddb::StoredForm(req.body))
        store_[path] = *kept;
      else
        store_.erase(path);
      // The answer repeats the body as sent, which can differ from the form that was stored.
      res.set_content(req.body, "application/json");
      return;
    }
    auto it = store_.find(path);
    // A path with no data is no error: it answers "null" with status 200.
    res.set_content(it == store_.end() ? "null" : it->second, "application/json");
  };
  server_->Get(R"(/db/.+\.json)", database);
  server_->Put(R"(/db/.+\.json)", database);

  server_->Post("/graph/device/login", [this](const httplib::Request& req, httplib::Response& res) {
    if (Faulted(Route::DeviceLogin, req, res)) return;
    auto form = Form(req.body);
    // The app itself signs this call, with its id and client token joined by a bar; no user token
    // exists yet.
    if (form["access_token"] != std::string(kAppId) + "|" + kClientToken)
      return Error(res, 400, "Invalid OAuth access token.");
    std::lock_guard lock(mutex_);
    // Each new login starts the count of pending polls again.
    polls_ = 0;
    json reply = {{"code", "device-code-" + std::to_string(++serial_)},
                  {"user_code", "A1B2C3"},
                  {"verification_uri", "https://www.facebook.com/device"},
                  {"expires_in", 420},
                  {"interval", 0}};
    res.set_content(reply.dump(), "application/json");
  });

  server_->Post("/graph/device/login_status", [this](const httplib::Request& req, httplib::Response& res) {
    if (Faulted(Route::DeviceStatus, req, res)) return;
    auto form = Form(req.body);
    std::lock_guard lock(mutex_);
    // The code only has to be there; it is not compared with the one handed out.
    if (form["access_token"] != std::string(kAppId) + "|" + kClientToken || form["code"].empty())
      return Error(res, 400, "Invalid OAuth access token.");
    auto subcode = [&](int code, const char* message) {
      res.status = 400;
      res.set_content(json{{"error", {{"message", message}, {"code", 31}, {"error_subcode", code}}}}.dump(),
                      "application/json");
    };
    // The count goes up after the comparison: with pendingPolls_ at 2, polls 0 and 1 are pending
    // and the third request gets the real answer.
    if (polls_++ < pendingPolls_) return subcode(1349174, "authorization_pending");
    switch (deviceAnswer_) {
      case DeviceAnswer::Expire: return subcode(1349152, "code_expired");
      case DeviceAnswer::Refuse: return Error(res, 400, "The user denied the request.");
      case DeviceAnswer::Approve: break;
    }
    // The token is handed out as set by SetDeviceLogin. The /graph/me route and the sign-in know
    // it only if AddSocialUser registered the same token.
    res.set_content(json{{"access_token", deviceToken_}, {"expires_in", 5183944}}.dump(), "application/json");
  });

  server_->Get("/graph/me", [this](const httplib::Request& req, httplib::Response& res) {
    if (Faulted(Route::Me, req, res)) return;
    std::lock_guard lock(mutex_);
    // The client sends the token in a header, not in the address.
    std::string bearer = req.get_header_value("Authorization");
    // A header without the "Bearer " prefix is looked up as an empty token, which ends in the 400
    // unless a user was added under it.
    auto user = socialUsers_.find(bearer.rfind("Bearer ", 0) == 0 ? bearer.substr(7) : std::string());
    if (user == socialUsers_.end()) return Error(res, 400, "Invalid OAuth access token.");
    res.set_content(json{{"id", user->second.socialId}, {"name", "Player"}}.dump(), "application/json");
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port for the REST backend");
  // The port is bound already, so base() is settled before the thread runs; the wait below keeps
  // the constructor from returning before the server runs.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RestBackend::~RestBackend() {
  // Set before the join: delayed and stalled handlers watch this flag, and the server's thread
  // can't finish while one of them still waits.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string RestBackend::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Every address leads back to this server. The response limit is 65536 bytes, far below the 2 MiB
// that the Oversize fault sends.
services::online::OnlineConfig RestBackend::Config() const {
  json j = {{"projectId", "demo-loopback"},
            {"apiKey", kApiKey},
            {"appId", kAppId},
            {"clientToken", kClientToken},
            {"authUrl", base() + "/v1"},
            {"secureTokenUrl", base() + "/v1"},
            {"graphUrl", base() + "/graph"},
            {"databaseUrl", base() + "/db"},
            {"timeoutSeconds", 1},
            {"connectTimeoutSeconds", 2},
            {"maxResponseBytes", 64 * 1024}};
  return services::online::ParseOnlineConfig(j.dump());
}

void RestBackend::AddSocialUser(const std::string& accessToken, const std::string& socialId,
                                const std::string& email, bool emailVerified) {
  std::lock_guard lock(mutex_);
  socialUsers_[accessToken] = {socialId, email, emailVerified};
}

// Counts for tokens issued from now on; those already out keep the expiry they were given.
void RestBackend::SetIdTokenLifetime(int seconds) {
  std::lock_guard lock(mutex_);
  lifetime_ = seconds;
}

// Passing nullopt brings back the uid derived from the social id.
void RestBackend::SetLocalIdOverride(std::optional<std::string> localId) {
  std::lock_guard lock(mutex_);
  localIdOverride_ = std::move(localId);
}

// Stays in force for the route until another fault, or None, is set.
void RestBackend::SetFault(Route route, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[route] = fault;
}

void RestBackend::SetDeviceLogin(int pendingPolls, DeviceAnswer answer, std::string accessToken) {
  std::lock_guard lock(mutex_);
  pendingPolls_ = pendingPolls;
  deviceAnswer_ = answer;
  deviceToken_ = std::move(accessToken);
}

// Holds for one request only, as Faulted resets the delay when it takes it. A second call before
// that request replaces the first delay.
void RestBackend::DelayNext(Route route, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[route] = delay;
}

// Requests that were answered with a fault are counted too.
int RestBackend::Count(Route route) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(route);
  return it == counts_.end() ? 0 : it->second;
}

std::optional<std::string> RestBackend::Stored(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = store_.find(path);
  if (it == store_.end()) return std::nullopt;
  return it->second;
}

// Puts the text in as it is, without the rules, the JSON check or the StoredForm step of a PUT, so
// a GET returns exactly this text.
void RestBackend::Store(const std::string& path, const std::string& json) {
  std::lock_guard lock(mutex_);
  store_[path] = json;
}

std::vector<std::string> RestBackend::Targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::vector<std::string> RestBackend::DatabaseTokens() const {
  std::lock_guard lock(mutex_);
  return dbTokens_;
}

// Full targets, headers and the bodies seen by Faulted, so a test can search all of it for a text
// that should not have been sent.
std::string RestBackend::Everything() const {
  std::lock_guard lock(mutex_);
  return everything_;
}

// Call it with mutex_ held, since it changes serial_ and idTokens_. The expiry is fixed here, from
// the lifetime of this moment.
std::string RestBackend::IssueIdToken(const std::string& uid) {
  std::string token = "idtoken-" + std::to_string(++serial_) + "-" + uid;
  idTokens_[token] = {uid, Clock::now() + std::chrono::seconds(lifetime_)};
  return token;
}

// Returns true when it has filled in the answer itself, and the handler must then return at once;
// false lets the handler go on.
bool RestBackend::Faulted(Route route, const httplib::Request& req, httplib::Response& res) {
  Fault fault;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    everything_ += req.body + "\n";
    ++counts_[route];
    fault = faults_[route];
    // Taking the delay also clears it, so the next request on this route is not delayed.
    delay = std::exchange(delays_[route], std::chrono::milliseconds(0));
  }
  // Waits with the lock released and in slices of 5 ms, so other routes go on and the destructor
  // is not held up for the whole delay.
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stopping_.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  switch (fault) {
    case Fault::None: return false;
    case Fault::ServerError:
      res.status = 503;
      res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
      return true;
    case Fault::Malformed:
      // Status 200 with JSON that breaks off in the middle, so only parsing shows the failure.
      res.set_content("{\"idToken\": \"abc\", \"localId\": ", "application/json");
      return true;
    case Fault::Oversize:
      // 2u << 20 is 2097152 characters of padding in valid JSON, so the size alone is wrong.
      res.set_content("{\"pad\": \"" + std::string(2u << 20, 'x') + "\"}", "application/json");
      return true;
    case Fault::Redirect:
      res.status = 307;
      // Points back at the same address, so a client that follows it meets the same fault again,
      // and 307 has it repeat the method and body.
      res.set_header("Location", base() + req.target);
      return true;
    case Fault::Stall:
      while (!stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Reached only once the server is being destroyed; until then the client gets no answer at
      // all.
      res.status = 504;
      return true;
  }
  return false;
}

}  // namespace test
