#include "app/backend_setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/assets.h"
#include "engine/frame_loop.h"
#include "app/backend_setup.h"
#include "engine/channel.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/firebase/remote_config_defaults.h"
#include "kelvash/firebase/remote_config_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "services/backend_dependencies.h"
#include "services/embedded_online.h"
#include "services/remote_config.h"
#include "support/temp_dir.h"

namespace {

using kelvash::firebase::RemoteConfigManager;
namespace keys = kelvash::firebase::remote_keys;

// The whole start-up on the program's own services: the authored defaults,
// overridden by the data folder's file, in force once the ready event fires.
TEST(BackendSetup, TheAuthoredDefaultsAndTheOverrideFileAreInForceAtTheReadyEvent) {
  test::TempDir data;
  test::WriteBytes(data / "remote_config.json", R"({"rating_ratio": 3, "ad_display_data": {"level": 4}})");
  engine::World world;
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  engine::Services installed;
  app::InstallEmbeddedBackend(installed, data.path());
  engine::LogCapture log;

  auto ready = std::make_shared<engine::BoolEventChannel>();
  std::vector<bool> raises;
  auto registration = ready->Register([&](bool v) { raises.push_back(v); });
  world.CreateObject("RemoteConfigManager")->AddComponent<RemoteConfigManager>([&](RemoteConfigManager& m) {
    m.firebaseInitialzed = ready;
    m.defaults = kelvash::firebase::LoadRemoteConfigDefaults();
  });
  ASSERT_TRUE(world.RunUntil([&] { return !raises.empty(); }, 1.0f / 60, 30));
  EXPECT_EQ(raises, (std::vector<bool>{true}));
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());

  EXPECT_EQ(kelvash::firebase::RemoteInteger(keys::kRatingRatio), 3) << "from the file";
  EXPECT_EQ(kelvash::firebase::RemoteAdsDisplayData(), (kelvash::firebase::AdsDisplayData{4, 2, 1}));
  EXPECT_EQ(kelvash::firebase::RemoteInteger(keys::kRatingFirstDisplay), 5) << "authored default";
  EXPECT_TRUE(kelvash::firebase::RemoteBoolean(keys::kShowFbInvite));
  EXPECT_EQ(kelvash::firebase::RemoteText(keys::kImageApiFolder), "https://images.kelvash-games.example/levels");
  registration.Disconnect();
}

}  // namespace

namespace {

// Headless frames wait for the local sign-in and database, so a login
// answers in the same frame on every run, however slow the disk.
TEST(BackendSetup, SettlingWaitsForTheLocalSignInAndDatabase) {
  test::TempDir dir;
  auto online = services::InstallEmbeddedOnline(dir / "accounts", dir / "data");
  std::filesystem::create_directories(dir / "data");
  engine::World world;
  const auto account = online.folder->CreateOrFindAccount("Ann");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    std::atomic<bool> signedIn{false}, written{false};
    // Neither is allowed (no login of this device, nobody signed in); both
    // answer after their work on the worker.
    online.auth->SignIn(online.auth->FacebookCredential("unknown"),
                        [&](services::auth::SignInResult) { signedIn.store(true); });
    online.database->SetRawJson(services::clouddb::Reference("users").Child(account.userId), "{\"coins\":1}",
                                [&](bool, std::string) { written.store(true); });
    app::SettleOutsideWork(world);
    EXPECT_TRUE(signedIn.load());
    EXPECT_TRUE(written.load());
  }
  services::social::SetSocial(nullptr);
  services::clouddb::SetDatabase(nullptr);
  services::auth::SetAuth(nullptr);
}

}  // namespace

namespace {

// An asset whose decoding takes a while, as a large level pack's does.
struct SlowAsset {};

}  // namespace

template <>
struct engine::AssetDecoder<SlowAsset> {
  static std::shared_ptr<SlowAsset> Decode(std::string, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return std::make_shared<SlowAsset>();
  }
};

namespace {

// A headless run of N frames hands over what was loading before each frame,
// however slow the load: the first frame already has the asset.
TEST(BackendSetup, HeadlessFramesSeeLoadsStartedBeforeThemFinished) {
  test::TempDir content;
  test::WriteBytes(content / "slow.bin", "bytes");
  engine::World world;
  world.application().SetContentPath(content.path());
  auto handle = world.assets().Load<SlowAsset>("slow.bin");
  int completions = 0;
  handle.OnCompleted([&](const auto&) { ++completions; });
  app::SettledHeadlessPlatform platform(world, {720, 1280});
  EXPECT_EQ(engine::FrameLoop().RunFixed(world, platform, 1.0f / 60, 1), 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(handle.Status(), engine::AsyncStatus::Succeeded);
  handle.Release();
}

}  // namespace
