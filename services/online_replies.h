#pragma once
// Readers of the online services' replies. Each takes the reply's body as
// it came and gives the fields the clients use, or throws OnlineDataError:
// a body that is no JSON object, a missing or mistyped field, a lifetime
// out of range.
#include <chrono>
#include <string>
#include <string_view>

#include "services/internal/online_http.h"

namespace services::online {

// accounts:signInWithIdp
struct SignInReply {
  std::string idToken, refreshToken, localId, email;
  bool emailVerified = false;
  std::chrono::seconds expiresIn{0};
};
SignInReply ReadSignInReply(std::string_view body);

// The secure-token refresh.
struct RefreshReply {
  std::string idToken, refreshToken, userId;  // userId may be empty
  std::chrono::seconds expiresIn{0};
};
RefreshReply ReadRefreshReply(std::string_view body);

// The social network's device/login.
struct DeviceCode {
  std::string code, userCode, verificationUri;
  std::chrono::seconds expiresIn{420}, interval{5};
};
DeviceCode ReadDeviceCode(std::string_view body);

// A device/login_status poll: the token, or what the wait is about.
struct DevicePoll {
  enum class State { Token, Pending, SlowDown, Expired, Refused };
  State state = State::Refused;
  std::string accessToken;
  std::string message;  // the network's words on a refusal
};
DevicePoll ReadDevicePoll(std::string_view body);

// The profile: the user's id.
std::string ReadProfileId(std::string_view body);

// The error text of a refusal, {"error": {"message": ...}} or {"error": "..."};
// empty when there is none. Never throws; at most 200 bytes.
std::string ReadErrorMessage(std::string_view body);

// "<what>: <transport error>" or "<what>: HTTP <status> <server's message>".
std::string DescribeFailure(std::string_view what, const HttpResponse& response);

}  // namespace services::online
