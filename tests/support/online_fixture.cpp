/*
 * Swaps scripted services into the game that PlayFixture starts, and steps the two together. SetUp
 * prepares the doubles, Start writes the save and puts the managers in the first scene, and Frame
 * and Settle carry what the workers finish over to the main thread.
 */
#include "support/online_fixture.h"

#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "services/analytics.h"
#include "services/remote_config.h"

namespace test {

namespace {
constexpr const char* kPack = R"({"locale": "en", "levels": [{"level": 1, "image": "p1.svg",
  "gridSize": {"x": 3, "y": 1},
  "words": [{"word": "CAT", "letters": "CAT", "startPosition": {"x": 0, "y": 0}, "hint": "A pet"}]}]})";
}

void OnlineFixture::SetUp() {
  PlayFixture::SetUp();
  WritePack(kPack);
  social = std::make_shared<services::social::ScriptedSocial>(world.mainThread().poster());
  social->account = {kAccessToken, "fb-ana"};
  auth->SetUser(player);
  // Swapped before Start creates the managers, so they meet the doubles from their first call.
  doubles.Swap<services::auth::AuthService>(auth);
  doubles.Swap<services::clouddb::DatabaseService>(db);
  doubles.Swap<services::social::SocialSdk>(social);
  doubles.Swap<services::AnalyticsService>(analytics);
  doubles.Swap<services::RemoteConfigService>(remote);
}

void OnlineFixture::TearDown() { doubles.Shutdown(); }

void OnlineFixture::Start(const kelvash::serialization::SaveData& initial, std::function<void(engine::World&)> extra) {
  // The save has to be on disk before StartUp creates the SaveManager.
  WriteSave(initial);
  StartUp([extra](engine::World& w) {
    w.CreateObject("AnalyticsManager")->AddComponent<kelvash::firebase::AnalyticsManager>();
    w.CreateObject("DatabaseManager")->AddComponent<kelvash::serialization::DatabaseManager>();
    w.CreateObject("FacebookHelper")->AddComponent<kelvash::facebook::FacebookHelper>();
    if (extra) extra(w);
  });
  Frames(1);  // the SDK's initialisation reports back
  // Drops the events of the start-up, so a test sees only those of its own steps.
  analytics->Clear();
}

void OnlineFixture::Frame() {
  auth->Settle();
  db->Settle();
  world.Step(1.0f / 60);
}

void OnlineFixture::Settle() {
  for (int i = 0; i < 20; ++i) {
    Frame();
    if (world.mainThread().pending() == 0 && auth->held() == 0 && db->held() == 0 && social->held() == 0) {
      // Zero counts can miss a result still on its way from a worker, so the workers are settled
      // once more; only if that hands nothing over is the loop done early.
      auth->Settle();
      db->Settle();
      if (world.mainThread().pending() == 0) break;
    }
  }
}

// A file that can't be loaded gives an empty string.
std::string OnlineFixture::SavedFileJson() {
  auto read = kelvash::serialization::DataSerializer().Load(data / "01bdf2e457674.bin");
  return read ? kelvash::serialization::ToJsonText(*read) : std::string();
}

}  // namespace test
