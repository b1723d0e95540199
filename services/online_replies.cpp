/*
 * Turns reply bodies into typed structs and failures into readable text. The success readers first
 * require a JSON object, then pull fields through helpers that throw on a bad one. Reading an
 * error text is lenient instead and gives empty text for whatever it cannot use, so it can run on
 * any body. The device poll uses both ways: it reads strictly, then borrows the error text when
 * the login was refused.
 */
#include "services/online_replies.h"

#include <nlohmann/json.hpp>

namespace services::online {

namespace {

using nlohmann::json;

json Object(std::string_view body) {
  // The third argument turns parse exceptions off: bad text comes back as a discarded value and is
  // reported as OnlineDataError.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) throw OnlineDataError("The reply is no JSON");
  if (!j.is_object()) throw OnlineDataError("The reply is no JSON object");
  return j;
}

// An absent or null optional field reads as empty, but one of the wrong type throws even when
// optional.
std::string Text(const json& j, const char* key, bool required) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) throw OnlineDataError(std::string("The reply has no \"") + key + "\"");
    return {};
  }
  if (!it->is_string()) throw OnlineDataError(std::string("The reply's \"") + key + "\" is no text");
  std::string value = it->get<std::string>();
  if (required && value.empty()) throw OnlineDataError(std::string("The reply's \"") + key + "\" is empty");
  return value;
}

// Absent or null means false. The text "true" is not accepted as a flag.
bool Flag(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw OnlineDataError(std::string("The reply's \"") + key + "\" is no flag");
  return it->get<bool>();
}

// Seconds from a text of digits (the backend sends "3600") or an integer.
std::chrono::seconds Seconds(const json& j, const char* key, long long min, long long max, long long fallback,
                             bool required) {
  auto it = j.find(key);
  // -1 marks an unreadable value. The callers' minimums are 0 or 1, so the range check at the end
  // throws for it.
  long long seconds = -1;
  if (it == j.end() || it->is_null()) {
    if (required) throw OnlineDataError(std::string("The reply has no \"") + key + "\"");
    seconds = fallback;
  } else if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    // At most nine digits, so stoll cannot overflow. "3600" gives 3600, while "-5" and "1.5" stay
    // at -1.
    if (!s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos) seconds = std::stoll(s);
  } else if (it->is_number_unsigned() || it->is_number_integer()) {
    // A huge unsigned number is refused before the conversion to a signed type could turn it
    // negative. A fractional number such as 3600.5 matches neither branch and stays at -1.
    seconds = it->is_number_unsigned() && it->get<unsigned long long>() > 1000000000ull ? -1 : it->get<long long>();
  }
  if (seconds < min || seconds > max)
    throw OnlineDataError(std::string("The reply's \"") + key + "\" is out of range");
  return std::chrono::seconds(seconds);
}

}  // namespace

SignInReply ReadSignInReply(std::string_view body) {
  json j = Object(body);
  SignInReply r;
  r.idToken = Text(j, "idToken", true);
  r.refreshToken = Text(j, "refreshToken", true);
  r.localId = Text(j, "localId", true);
  r.email = Text(j, "email", false);
  r.emailVerified = Flag(j, "emailVerified");
  // The lifetime must lie between one second and one day. The fallback of 0 is not used, because
  // the field is required.
  r.expiresIn = Seconds(j, "expiresIn", 1, 86400, 0, true);
  return r;
}

// The tokens have snake_case names here, unlike in the sign-in reply. The user id may be absent,
// the tokens and the lifetime may not.
RefreshReply ReadRefreshReply(std::string_view body) {
  json j = Object(body);
  RefreshReply r;
  r.idToken = Text(j, "id_token", true);
  r.refreshToken = Text(j, "refresh_token", true);
  r.userId = Text(j, "user_id", false);
  r.expiresIn = Seconds(j, "expires_in", 1, 86400, 0, true);
  return r;
}

DeviceCode ReadDeviceCode(std::string_view body) {
  json j = Object(body);
  DeviceCode r;
  r.code = Text(j, "code", true);
  r.userCode = Text(j, "user_code", true);
  r.verificationUri = Text(j, "verification_uri", true);
  // Shown in the dialog: a code or address this long is no real one.
  if (r.userCode.size() > 32) throw OnlineDataError("The reply's \"user_code\" is too long");
  if (r.verificationUri.size() > 200) throw OnlineDataError("The reply's \"verification_uri\" is too long");
  // Without these fields the code is taken to live 420 seconds and to be polled every 5. An
  // interval of 0 is accepted.
  r.expiresIn = Seconds(j, "expires_in", 1, 3600, 420, false);
  r.interval = Seconds(j, "interval", 0, 60, 5, false);
  return r;
}

// A waiting login is reported as a state and not thrown. Only a body with neither a token nor an
// error object, or with a mistyped token, throws.
DevicePoll ReadDevicePoll(std::string_view body) {
  // The network's answers while the player has not confirmed, by error subcode.
  constexpr long long kAuthorizationPending = 1349174;
  constexpr long long kSlowDown = 1349172;
  constexpr long long kCodeExpired = 1349152;
  json j = Object(body);
  DevicePoll r;
  // The token is looked for first, so it wins over an error in the same reply.
  if (auto token = Text(j, "access_token", false); !token.empty()) {
    r.state = DevicePoll::State::Token;
    r.accessToken = std::move(token);
    return r;
  }
  auto error = j.find("error");
  if (error == j.end() || !error->is_object()) throw OnlineDataError("The reply has neither a token nor an error");
  auto subcode = error->find("error_subcode");
  // A missing or non-integer subcode becomes 0, which matches none of the constants and so ends as
  // Refused.
  long long code = subcode != error->end() && subcode->is_number_integer() ? subcode->get<long long>() : 0;
  r.state = code == kAuthorizationPending ? DevicePoll::State::Pending
            : code == kSlowDown           ? DevicePoll::State::SlowDown
            : code == kCodeExpired        ? DevicePoll::State::Expired
                                          : DevicePoll::State::Refused;
  // The other states are ordinary steps of the wait and leave message empty.
  if (r.state == DevicePoll::State::Refused) r.message = ReadErrorMessage(body);
  return r;
}

// The id has to be text: a numeric id throws.
std::string ReadProfileId(std::string_view body) { return Text(Object(body), "id", true); }

// Each access is preceded by a type check, which keeps the JSON library from throwing on an
// unexpected shape.
std::string ReadErrorMessage(std::string_view body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  auto error = j.find("error");
  if (error == j.end()) return {};
  std::string message;
  if (error->is_string()) {
    message = error->get<std::string>();
  } else if (error->is_object()) {
    auto m = error->find("message");
    if (m != error->end() && m->is_string()) message = m->get<std::string>();
  }
  return message.substr(0, 200);
}

std::string DescribeFailure(std::string_view what, const HttpResponse& response) {
  // After a transport error the status is no verdict on the request and PerformHttp has cleared
  // the body, so the error alone is described.
  if (!response.error.empty()) return std::string(what) + ": " + response.error;
  std::string text = std::string(what) + ": HTTP " + std::to_string(response.status);
  std::string message = ReadErrorMessage(response.body);
  // Status 400 with the message "EXPIRED" and what "Refresh" gives "Refresh: HTTP 400 EXPIRED".
  if (!message.empty()) text += " " + message;
  return text;
}

}  // namespace services::online
