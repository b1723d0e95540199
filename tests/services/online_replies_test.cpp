// Readers of the online services' replies: what a client takes from a body,
// and the bodies it refuses.
#include "services/online_replies.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using services::online::OnlineDataError;

// One case for any of the four readers. Turning each reply into a line of text lets a single test
// compare replies of different types.
struct ReplyCase {
  const char* name;
  std::function<std::string(std::string_view)> read;  // a summary of what was read
  std::string body;
  const char* read_as;  // nullptr: refused
};

// An absent email reads as empty and leaves two spaces in a row, as in "u1  unverified 60".
std::string SignIn(std::string_view body) {
  auto r = services::online::ReadSignInReply(body);
  return r.localId + " " + r.email + " " + (r.emailVerified ? "verified" : "unverified") + " " +
         std::to_string(r.expiresIn.count());
}
std::string Refresh(std::string_view body) {
  auto r = services::online::ReadRefreshReply(body);
  return r.idToken + " " + r.userId + " " + std::to_string(r.expiresIn.count());
}
std::string Code(std::string_view body) {
  auto r = services::online::ReadDeviceCode(body);
  return r.userCode + " " + std::to_string(r.expiresIn.count()) + " " + std::to_string(r.interval.count());
}
std::string Poll(std::string_view body) {
  auto r = services::online::ReadDevicePoll(body);
  // Indexed by the state's integer value, so the names must stay in the order of the enum. A state
  // added there needs its name here at the same place.
  static const char* kStates[] = {"token", "pending", "slow_down", "expired", "refused"};
  // The cases fill at most one of accessToken and message, so joining them loses nothing. With
  // neither, the summary ends in a space, as in "pending ".
  return std::string(kStates[int(r.state)]) + " " + r.accessToken + r.message;
}

// The fields the sign-in cases share, without braces, so that a case can wrap them and add its
// own.
const std::string kSignIn = R"("idToken": "i", "refreshToken": "r", "localId": "u1")";

class OnlineRepliesTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(OnlineRepliesTest, ReadsTheFieldsOrRefusesTheBody) {
  const auto& c = GetParam();
  // A refusal has to be an OnlineDataError. Another exception, say one let through from the JSON
  // parser, fails the case.
  if (c.read_as) {
    EXPECT_EQ(c.read(c.body), c.read_as);
  } else {
    EXPECT_THROW(c.read(c.body), OnlineDataError);
  }
}

// Lifetimes may come as a number or as digits in a string. Zero is refused, and so is 86401, one
// second past a day; "36e2" is refused because it isn't all digits. 18446744073709551615 is the
// largest unsigned 64-bit value and would turn into -1 if it were narrowed to a signed one. The
// device code body without lifetime or interval shows their defaults, 420 and 5 seconds. The last
// argument makes the test names, so the case names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OnlineRepliesTest,
    ::testing::Values(
        ReplyCase{"sign_in", SignIn, "{" + kSignIn + R"(, "email": "a@b", "emailVerified": true, "expiresIn": "3600"})",
                  "u1 a@b verified 3600"},
        ReplyCase{"sign_in_no_email_lifetime_as_number", SignIn, "{" + kSignIn + R"(, "expiresIn": 60})",
                  "u1  unverified 60"},
        ReplyCase{"sign_in_lifetime_zero", SignIn, "{" + kSignIn + R"(, "expiresIn": "0"})", nullptr},
        ReplyCase{"sign_in_lifetime_past_a_day", SignIn, "{" + kSignIn + R"(, "expiresIn": "86401"})", nullptr},
        ReplyCase{"sign_in_lifetime_not_digits", SignIn, "{" + kSignIn + R"(, "expiresIn": "36e2"})", nullptr},
        ReplyCase{"sign_in_lifetime_huge", SignIn, "{" + kSignIn + R"(, "expiresIn": 18446744073709551615})", nullptr},
        ReplyCase{"sign_in_lifetime_missing", SignIn, "{" + kSignIn + "}", nullptr},
        ReplyCase{"sign_in_flag_as_text", SignIn, "{" + kSignIn + R"(, "emailVerified": "true", "expiresIn": "1"})",
                  nullptr},
        ReplyCase{"sign_in_no_id_token", SignIn, R"({"refreshToken": "r", "localId": "u", "expiresIn": "1"})", nullptr},
        ReplyCase{"sign_in_array", SignIn, "[]", nullptr},
        ReplyCase{"sign_in_empty_body", SignIn, "", nullptr},
        ReplyCase{"refresh", Refresh, R"({"id_token": "i2", "refresh_token": "r2", "user_id": "u1", "expires_in": "3600"})",
                  "i2 u1 3600"},
        ReplyCase{"refresh_user_id_number", Refresh,
                  R"({"id_token": "i2", "refresh_token": "r2", "user_id": 5, "expires_in": "3600"})", nullptr},
        ReplyCase{"device_code", Code, R"({"code": "c", "user_code": "AB12", "verification_uri": "https://x/device"})",
                  "AB12 420 5"},
        ReplyCase{"device_code_interval_too_long", Code,
                  R"({"code": "c", "user_code": "AB12", "verification_uri": "u", "interval": 3600})", nullptr},
        ReplyCase{"device_code_user_code_too_long", Code,
                  R"({"code": "c", "user_code": ")" + std::string(33, 'A') + R"(", "verification_uri": "u"})", nullptr},
        ReplyCase{"poll_token", Poll, R"({"access_token": "t", "expires_in": 5183944})", "token t"},
        ReplyCase{"poll_pending", Poll, R"({"error": {"error_subcode": 1349174}})", "pending "},
        ReplyCase{"poll_slow_down", Poll, R"({"error": {"error_subcode": 1349172}})", "slow_down "},
        ReplyCase{"poll_expired", Poll, R"({"error": {"error_subcode": 1349152}})", "expired "},
        ReplyCase{"poll_refused", Poll, R"({"error": {"message": "denied", "code": 190}})", "refused denied"},
        ReplyCase{"poll_neither", Poll, R"({"data": []})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
