// The whole online flow on the program's real clients against the loopback
// backend: two devices (two data folders, each with an online.json naming
// the same server), one after the other. The first logs in through the
// device login, plays and uploads; the second logs in with the same social
// account and restores the first one's level and coins.
#include <gtest/gtest.h>

#include <string>

#include "app/online_device.h"
#include "kelvash/serialization/save_manager.h"
#include "support/rest_backend.h"

namespace {

using Device = test::OnlineDevice;

TEST(OnlineFlow, ASecondDeviceRestoresTheLevelAndCoinsTheFirstUploaded) {
  test::RestBackend server;
  server.AddSocialUser("fb-device-token", "1001", "ann@example.com");
  server.SetDeviceLogin(0, test::RestBackend::DeviceAnswer::Approve, "fb-device-token");
  const std::string record = "users/" + test::RestBackend::UidFor("1001");
  int coins = 0;

  {
    Device first(server);
    first.LogIn();
    EXPECT_TRUE(first.save().userInfo->logged);
    EXPECT_EQ(first.save().userInfo->userId, test::RestBackend::UidFor("1001"));
    ASSERT_TRUE(first.Until([&] { return server.Stored(record).has_value(); })) << "no first upload";
    // Two levels played: the level moved on, coins paid, an announced save.
    first.English().level = 3;
    first.save().coins += 10;
    coins = first.save().coins;
    ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(true));
    ASSERT_TRUE(first.Until([&] {
      auto stored = server.Stored(record);
      return stored && stored->find("\"coins\":" + std::to_string(coins)) != std::string::npos;
    })) << server.Stored(record).value_or("nothing");
    EXPECT_EQ(first.Everything().find("fb-device-token"), std::string::npos);
    EXPECT_EQ(first.Everything().find("idtoken-"), std::string::npos);
  }

  Device second(server);
  EXPECT_EQ(second.English().level, 1);
  second.save().coins = 1;
  second.LogIn();
  EXPECT_EQ(second.English().level, 3);
  EXPECT_EQ(second.save().coins, coins);
  EXPECT_EQ(second.save().userInfo->userId, test::RestBackend::UidFor("1001"));
  EXPECT_EQ(second.Everything().find("fb-device-token"), std::string::npos);
  EXPECT_EQ(second.Everything().find("idtoken-"), std::string::npos);
}

}  // namespace
