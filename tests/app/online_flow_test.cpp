// The whole online flow on the program's real clients against the loopback
// backend: two devices (two data folders, each with an online.json naming
// the same server), one after the other. The first logs in through the
// device login, plays and uploads; the second logs in with the same social
// account and restores the first one's level and coins.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/online_setup.h"
#include "engine/graphics.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/device_login.h"
#include "support/play_fixture.h"
#include "support/rest_backend.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using kelvash::facebook::FacebookHelper;
using kelvash::serialization::DatabaseManager;

constexpr const char* kPack = R"({"locale": "en", "levels": [
  {"level": 1, "image": "p1.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "CAT", "letters": "CAT", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]},
  {"level": 2, "image": "p2.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "DOG", "letters": "DOG", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]},
  {"level": 3, "image": "p3.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "COW", "letters": "COW", "startPosition": {"x": 0, "y": 0}, "hint": "A farm animal"}]}]})";

// One device: a data folder, a world and the first scene with the cloud save
// and the social login, on the services the program installs.
class Device : public test::PlayFixture {
 public:
  explicit Device(const test::RestBackend& server) {
    SetUp();
    WritePack(kPack);
    test::WriteBytes(data / "online.json", R"({"projectId": "demo-loopback", "apiKey": ")" +
                                               std::string(test::RestBackend::kApiKey) +
                                               R"(", "appId": "1234567890", "clientToken": "loopback-client-token",
        "authUrl": ")" + server.base() + R"(/v1", "secureTokenUrl": ")" + server.base() +
                                               R"(/v1", "graphUrl": ")" + server.base() + R"(/graph",
        "databaseUrl": ")" + server.base() + R"(/db"})");
    EXPECT_EQ(app::InstallOnlineServices(data, tmp / "accounts"), app::OnlineBackend::Rest);
    StartUp([](engine::World& w) {
      w.CreateObject("DatabaseManager")->AddComponent<DatabaseManager>();
      w.CreateObject("FacebookHelper")->AddComponent<FacebookHelper>();
    });
  }
  ~Device() override {
    // The program's order: the world goes, then the services.
    app::ShutdownOnlineServices();
  }
  void TestBody() override {}
  using PlayFixture::save;

  // Frames in real time (the requests run on worker threads) until `done`, at most 10 s.
  template <class F>
  bool Until(F done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      world.Step(1.0f / 60);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Logs in and waits for the restore (or first upload) that follows.
  void LogIn() {
    int restored = 0;
    DatabaseManager::Instance()->OnDataLoadedFromFirebase.Connect([&](auto) { ++restored; });
    FacebookHelper::Instance()->Login();
    ASSERT_TRUE(Until([&] { return world.FindObject(services::online::DeviceLoginSocial::kDialogName) != nullptr; }))
        << "no login dialog";
    ASSERT_TRUE(Until([&] { return restored > 0; })) << "no restore after the login";
  }
  kelvash::serialization::GameplaySaveData& English() {
    for (auto& g : *save().gameDatas)
      if (g && g->locale == "en") return *g;
    throw std::runtime_error("no English progress");
  }
  std::string Everything() {
    std::string all = test::ReadBytes(data / "01bdf2e457674.bin");
    for (const auto& line : log.Lines()) all += line.text + "\n";
    return all;
  }
};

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
    kelvash::serialization::SaveManager::Instance()->SaveGame(true);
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
