#pragma once
// One device of the online flow on the program's real clients: a data
// folder with an online.json naming the loopback backend for sign-in and the
// social login, and a database at `databaseUrl` (the loopback backend's own,
// or an independent server); a world with the cloud save and the social
// login on the services the program installs.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/online_setup.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/device_login.h"
#include "support/play_fixture.h"
#include "support/rest_backend.h"
#include "support/temp_dir.h"

namespace test {

inline constexpr const char* kOnlinePack = R"({"locale": "en", "levels": [
  {"level": 1, "image": "p1.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "CAT", "letters": "CAT", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]},
  {"level": 2, "image": "p2.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "DOG", "letters": "DOG", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]},
  {"level": 3, "image": "p3.svg", "gridSize": {"x": 3, "y": 1},
   "words": [{"word": "COW", "letters": "COW", "startPosition": {"x": 0, "y": 0}, "hint": "A farm animal"}]}]})";

class OnlineDevice : public PlayFixture {
 public:
  // `databaseUrl` empty: the loopback backend's own database.
  explicit OnlineDevice(const RestBackend& server, const std::string& databaseUrl = {}) {
    SetUp();
    WritePack(kOnlinePack);
    const std::string database = databaseUrl.empty() ? server.base() + "/db" : databaseUrl;
    WriteBytes(data / "online.json", R"({"projectId": "demo-loopback", "apiKey": ")" +
                                         std::string(RestBackend::kApiKey) +
                                         R"(", "appId": "1234567890", "clientToken": "loopback-client-token",
        "authUrl": ")" + server.base() + R"(/v1", "secureTokenUrl": ")" + server.base() +
                                         R"(/v1", "graphUrl": ")" + server.base() + R"(/graph",
        "databaseUrl": ")" + database + R"("})");
    EXPECT_EQ(app::InstallOnlineServices(installed, data, tmp / "accounts"), app::OnlineBackend::Rest);
    StartUp([](engine::World& w) {
      w.CreateObject("DatabaseManager")->AddComponent<kelvash::serialization::DatabaseManager>();
      w.CreateObject("FacebookHelper")->AddComponent<kelvash::facebook::FacebookHelper>();
    });
  }
  ~OnlineDevice() override {
    installed.Shutdown();
  }
  void TestBody() override {}
  using PlayFixture::save;

  // Frames in real time (the requests run on worker threads) until `done`, at most 10 s.
  template <class F>
  bool Until(F done) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      world.Step(1.0f / 60);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Logs in and waits for the restore (or first upload) that follows.
  void LogIn() {
    const int before = restored_;
    if (!listening_) {
      kelvash::serialization::DatabaseManager::Instance()->OnDataLoadedFromFirebase.Connect(
          [this](auto) { ++restored_; });
      listening_ = true;
    }
    kelvash::facebook::FacebookHelper::Instance()->Login();
    ASSERT_TRUE(Until([&] { return world.FindObject(services::online::DeviceLoginSocial::kDialogName) != nullptr; }))
        << "no login dialog";
    ASSERT_TRUE(Until([&] { return restored_ > before; })) << "no restore after the login";
  }
  kelvash::serialization::GameplaySaveData& English() {
    for (auto& g : *save().gameDatas)
      if (g && g->locale == "en") return *g;
    throw std::runtime_error("no English progress");
  }
  std::string Everything() {
    std::string all = ReadBytes(data / "01bdf2e457674.bin");
    for (const auto& line : log.Lines()) all += line.text + "\n";
    return all;
  }

 private:
  int restored_ = 0;  // restore outcomes heard (a login brings two)
  bool listening_ = false;
  engine::Services installed;
};

}  // namespace test
