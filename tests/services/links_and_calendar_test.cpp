// The link opener's address check and the calendar's dates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/log.h"
#include "services/calendar.h"
#include "services/links.h"

namespace {

// Each address goes through both IsOpenable and OpenLink, which must agree. The recorder takes the
// opener's place, so the test can read back which addresses got past the check, and in what order.
TEST(Links, OnlyHttpsAndMailtoAddressesAreOpened) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/privacy", true},
      {"mailto:contact@example.org", true},
      {"http://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"mailto:", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"", false},
  };
  auto recorder = std::make_shared<services::links::RecordingLinks>();
  services::links::SetLinks(recorder);
  engine::LogCapture log;
  int refused = 0;
  for (const auto& [address, openable] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(services::links::IsOpenable(address), openable);
    EXPECT_EQ(services::links::OpenLink(address), openable);
    // Counted from the table, so a new refused row keeps the log check right; the rows here give
    // 10.
    refused += openable ? 0 : 1;
  }
  EXPECT_EQ(recorder->opened, (std::vector<std::string>{"https://example.org/privacy", "mailto:contact@example.org"}));
  EXPECT_EQ(static_cast<int>(log.Texts(engine::LogLevel::Error).size()), refused) << "an error line per refusal";

  // An address that passes the check can still fail to open. That also returns false and logs one
  // more error, 11 in all.
  recorder->failNext = true;
  EXPECT_FALSE(services::links::OpenLink("https://example.org"));
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), static_cast<size_t>(refused + 1));
  // Takes the recorder out again, so that later tests in this process do not run against it.
  services::links::SetLinks(nullptr);
}

TEST(Calendar, ReadsOnlyRealGregorianDatesWithAsciiDigits) {
  using namespace std::chrono;
  // 2024 is a leap year and 2023 is not, hence the two answers for 29 February. Year 0 is refused
  // although chrono itself can hold it, and digits of other scripts do not count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2024-02-29", true},  {"2023-02-29", false}, {"2024-13-01", false}, {"2024-00-10", false},
      {"0000-01-01", false}, {"2024-1-01", false},  {"2024/01/01", false}, {"2567-05-10", true},
      {"٢٠٢٤-٠٥-١٠", false}, {"2024-05-10 ", false}, {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(services::calendar::ParseDate(text).has_value(), ok) << text;
  EXPECT_EQ(*services::calendar::ParseDate("2024-05-10"), local_days{2024y / May / 10});
}

// Runs a test in the Paris time zone and puts the process's zone back.
class ParisTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional tells an unset TZ from an empty one. The text is copied because setenv may
    // invalidate the pointer from getenv.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Europe/Paris", 1);
    // Makes the C library read TZ again; changing the environment alone need not reach its local
    // time functions.
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(ParisTime, LocalTimeFollowsTheZoneAcrossDaylightSavingChanges) {
  using namespace std::chrono;
  struct Case {
    sys_seconds instant;
    local_seconds local;
  };
  // Paris is one hour ahead of UTC in winter and two in summer. So 00:30 and 01:30 UTC on 27
  // October both read 02:30, while 01:00 UTC on 31 March already reads 03:00.
  const std::vector<Case> cases = {
      {sys_days{2024y / January / 15} + 11h, local_days{2024y / January / 15} + 12h},                  // CET
      {sys_days{2024y / July / 15} + 10h, local_days{2024y / July / 15} + 12h},                        // CEST
      {sys_days{2024y / March / 31} + 0h + 59min, local_days{2024y / March / 31} + 1h + 59min},        // before the jump
      {sys_days{2024y / March / 31} + 1h, local_days{2024y / March / 31} + 3h},                        // after it
      {sys_days{2024y / October / 27} + 0h + 30min, local_days{2024y / October / 27} + 2h + 30min},    // first 02:30
      {sys_days{2024y / October / 27} + 1h + 30min, local_days{2024y / October / 27} + 2h + 30min},    // second 02:30
      {sys_days{2024y / December / 31} + 23h + 30min, local_days{2025y / January / 1} + 0h + 30min},   // new year
  };
  for (const auto& c : cases)
    EXPECT_EQ(floor<seconds>(services::calendar::ToLocal(c.instant)), c.local)
        << c.instant.time_since_epoch().count();
}

TEST(Calendar, AFixedDateKeepsItsDayAndTheDeviceTimeOfDay) {
  using namespace std::chrono;
  services::calendar::FixedDateCalendar fixed(local_days{2024y / May / 10});
  const auto now = fixed.Now();
  EXPECT_EQ(floor<days>(now), local_days{2024y / May / 10});
  const auto device = services::calendar::DeviceCalendar().Now();
  // The same time of day, give or take the test's own run (also across midnight).
  const long long apart =
      duration_cast<seconds>((now - floor<days>(now)) - (device - floor<days>(device))).count();
  // In C++ the remainder keeps the sign, so a day is added before the second one. If the clock
  // ticks between the two reads, apart is -1 and wraps to 86399, which passes.
  const long long wrapped = ((apart % 86400) + 86400) % 86400;
  EXPECT_TRUE(wrapped <= 2 || wrapped >= 86398) << apart;
}

}  // namespace
