#pragma once
// A started game with the online services' doubles installed: scripted
// authentication and database completing on their worker threads, the
// scripted social SDK answering in a later frame, recorded analytics, and the
// cloud save and social login managers in the first scene.
#include <functional>
#include <memory>
#include <string>

#include "engine/services.h"
#include "engine/world.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_data.h"
#include "services/testing/recording_analytics.h"
#include "services/testing/scripted_auth.h"
#include "services/testing/scripted_backend.h"
#include "services/testing/scripted_cloud_database.h"
#include "services/testing/scripted_social.h"
#include "support/play_fixture.h"

namespace test {

// Distinct from anything else a test might look for in logs and files.
inline constexpr const char* kAccessToken = "EAAG-secret-access-token-41";

class OnlineFixture : public PlayFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the game from `initial`, with the managers and `extra`.
  void Start(const kelvash::serialization::SaveData& initial, std::function<void(engine::World&)> extra = {});
  // Waits for the workers, then runs one frame: what they completed reaches
  // the game in this frame.
  void Frame();
  // Frames until the workers have nothing more and nothing waits for the main thread.
  void Settle();

  kelvash::facebook::FacebookHelper* helper() { return kelvash::facebook::FacebookHelper::Instance(); }
  kelvash::serialization::DatabaseManager* cloud() { return kelvash::serialization::DatabaseManager::Instance(); }
  // The JSON of the save file as it is on disk now.
  std::string SavedFileJson();

  std::shared_ptr<services::auth::ScriptedAuth> auth = std::make_shared<services::auth::ScriptedAuth>();
  std::shared_ptr<services::clouddb::ScriptedDatabase> db = std::make_shared<services::clouddb::ScriptedDatabase>();
  std::shared_ptr<services::social::ScriptedSocial> social;
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  std::shared_ptr<services::ScriptedRemoteConfig> remote = std::make_shared<services::ScriptedRemoteConfig>();
  const services::auth::User player{"ana@example.com", true, "uid-ana"};
  // The doubles above in their slots for the test; what was there is back after.
  engine::Services doubles;
};

}  // namespace test
