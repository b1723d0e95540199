// Cloud save: uploads of announced saves while logged in, reads that restore
// the progress, account, rating flags and coins (and nothing else), the
// outcome announced in a later frame, and stored values that are not a save
// record changing nothing.
#include "kelvash/serialization/database_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "support/online_fixture.h"

namespace {

using kelvash::serialization::DatabaseManager;
using kelvash::serialization::SaveData;
using kelvash::serialization::Text;
using services::clouddb::ScriptedDatabase;

class DatabaseManagerTest : public test::OnlineFixture {
 protected:
  void Listen() {
    cloud()->OnDataLoadedFromFirebase.Connect([this](Text json) {
      heard.push_back("success");
      jsons.push_back(json);
    });
    cloud()->OnErrorLoadingDataFromFirebase.Connect([this] { heard.push_back("error"); });
  }
  void SaveAnnounced() { kelvash::serialization::SaveManager::Instance()->SaveGame(true); }

  // A record as another device would have uploaded it.
  static SaveData CloudRecord() {
    SaveData r;
    r.currentLocale = "fr";
    r.coins = 700;
    auto fr = std::make_shared<kelvash::serialization::GameplaySaveData>(Text("fr"));
    fr->level = 12;
    fr->wordsFound->push_back(Text("CHAT"));
    r.gameDatas->push_back(fr);
    r.userInfo->logged = true;
    r.userInfo->userId = "uid-ana";
    r.userInfo->email = "ana@example.com";
    r.userInfo->lastGiftDate = "2026-12-01";
    r.rateData->rated = true;
    r.dailyRewardsData->rewards->push_back(
        std::make_shared<kelvash::serialization::DailyRewardSaveData>(Text("2026-01-01"), true));
    r.adsData->availableAds = 9;
    r.adsData->date = "2026-01-01";
    return r;
  }
  // The local record: English, a calendar and an ad allowance of its own.
  static SaveData LocalRecord() {
    SaveData r;
    r.currentLocale = "en";
    r.coins = 40;
    r.gameDatas->push_back(std::make_shared<kelvash::serialization::GameplaySaveData>(Text("en")));
    r.dailyRewardsData->rewards->push_back(
        std::make_shared<kelvash::serialization::DailyRewardSaveData>(Text("2026-12-20"), true));
    r.adsData->availableAds = 3;
    r.adsData->date = "2026-12-23";
    return r;
  }

  std::vector<std::string> heard;
  std::vector<Text> jsons;
};

TEST_F(DatabaseManagerTest, AnAnnouncedSaveIsUploadedOnlyWhileLoggedInAndSignedIn) {
  struct Case {
    const char* name;
    bool logged;
    bool signedIn;
    bool announced;
    bool uploads;
  };
  const std::vector<Case> cases = {
      {"logged, signed in, announced", true, true, true, true},
      {"not logged though signed in", false, true, true, false},
      {"logged but nobody signed in", true, false, true, false},
      {"a save that is not announced", true, true, false, false},
  };
  Start({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db = std::make_shared<ScriptedDatabase>();
    services::clouddb::SetDatabase(db);
    auth->SetCurrentUser(c.signedIn ? std::optional(player) : std::nullopt);
    save().userInfo->logged = c.logged;
    save().coins += 1;
    kelvash::serialization::SaveManager::Instance()->SaveGame(c.announced);
    db->Settle();
    if (c.uploads) {
      ASSERT_EQ(db->Writes().size(), 1u);
      EXPECT_EQ(db->Writes()[0].path, "users/uid-ana");
      EXPECT_EQ(db->Writes()[0].json, kelvash::serialization::ToJsonText(save()));
    } else {
      EXPECT_TRUE(db->Writes().empty());
    }
  }
}

TEST_F(DatabaseManagerTest, AFailedUploadIsLoggedAndASuccessfulOneIsSilent) {
  Start({});
  auth->SetCurrentUser(player);
  save().userInfo->logged = true;
  SaveAnnounced();
  db->Settle();
  world.Step(1.0f / 60);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "===>Firebase faulted !"));
  db->SetWriteFails(true);
  SaveAnnounced();
  db->Settle();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "===>Firebase faulted !"));
  EXPECT_EQ(db->Writes().size(), 2u) << "nothing retried";
}

TEST_F(DatabaseManagerTest, AReadWithNoRecordSetsTheAccountSavesUploadsAndSucceedsWithNoJson) {
  Start({});
  Listen();
  auth->SetCurrentUser(player);
  cloud()->LoadData();
  EXPECT_EQ(db->SyncCalls(), (std::vector<std::pair<std::string, bool>>{{"users/uid-ana", true}}));
  db->Settle();
  EXPECT_TRUE(heard.empty());
  Frame();
  EXPECT_EQ(heard, std::vector<std::string>{"success"});
  EXPECT_EQ(jsons, std::vector<Text>{std::nullopt});
  EXPECT_TRUE(save().userInfo->logged);
  EXPECT_EQ(save().userInfo->userId, "uid-ana");
  EXPECT_EQ(save().userInfo->email, "ana@example.com");
  EXPECT_TRUE(save().userInfo->emailVerified);
  EXPECT_EQ(SavedFileJson(), kelvash::serialization::ToJsonText(save()));
  db->Settle();
  EXPECT_EQ(db->Value("users/uid-ana"), kelvash::serialization::ToJsonText(save())) << "the first upload";
}

TEST_F(DatabaseManagerTest, ARestoreReplacesProgressAccountRatingAndCoinsAndKeepsTheRest) {
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  const auto cloudJson = kelvash::serialization::ToJsonText(CloudRecord());
  db->Put("users/uid-ana", cloudJson);
  const auto localCalendar = nlohmann::json::parse(kelvash::serialization::ToJsonText(save()))["dailyRewardsData"];
  cloud()->LoadData();
  Settle();
  EXPECT_EQ(heard, std::vector<std::string>{"success"});
  EXPECT_EQ(jsons, std::vector<Text>{cloudJson});

  auto now = nlohmann::json::parse(kelvash::serialization::ToJsonText(save()));
  auto cloudRecord = nlohmann::json::parse(cloudJson);
  EXPECT_EQ(save().coins, 700);
  EXPECT_EQ(now["gameDatas"], cloudRecord["gameDatas"]);
  EXPECT_EQ(now["userInfo"], cloudRecord["userInfo"]);
  EXPECT_EQ(now["rateData"], cloudRecord["rateData"]);
  EXPECT_EQ(save().currentLocale, "en");
  EXPECT_EQ(now["dailyRewardsData"], localCalendar);
  EXPECT_EQ(save().adsData->availableAds, 3);
  EXPECT_EQ(save().adsData->date, "2026-12-23");
  // Saved, and written back to the same path.
  EXPECT_EQ(SavedFileJson(), kelvash::serialization::ToJsonText(save()));
  ASSERT_FALSE(db->Writes().empty());
  EXPECT_EQ(db->Writes().back().path, "users/uid-ana");
  EXPECT_EQ(db->Writes().back().json, kelvash::serialization::ToJsonText(save()));
}

TEST_F(DatabaseManagerTest, AStoredValueThatIsNotAWholeSaveRecordChangesNothing) {
  auto whole = nlohmann::json::parse(kelvash::serialization::ToJsonText(CloudRecord()));
  auto without = [&](auto edit) {
    auto j = whole;
    edit(j);
    return j.dump();
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"coins\": 7"},
      {"an empty object", "{}"},
      {"coins alone", "{\"coins\": 99999}"},
      {"an array", "[1, 2]"},
      {"a text", "\"users\""},
      {"no progress list", without([](auto& j) { j.erase("gameDatas"); })},
      {"no account record", without([](auto& j) { j.erase("userInfo"); })},
      {"no calendar", without([](auto& j) { j.erase("dailyRewardsData"); })},
      {"a null progress list", without([](auto& j) { j["gameDatas"] = nullptr; })},
      {"a null account", without([](auto& j) { j["userInfo"] = nullptr; })},
      {"coins as null", without([](auto& j) { j["coins"] = nullptr; })},
      {"coins as a text", without([](auto& j) { j["coins"] = "700"; })},
      {"a progress record without its level", without([](auto& j) { j["gameDatas"][0].erase("level"); })},
      {"a progress record that is a number", without([](auto& j) { j["gameDatas"][0] = 3; })},
      {"an account without logged", without([](auto& j) { j["userInfo"].erase("logged"); })},
  };
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  const auto before = kelvash::serialization::ToJsonText(save());
  const auto fileBefore = SavedFileJson();
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    db->Put("users/uid-ana", json);
    cloud()->LoadData();
    Settle();
    EXPECT_EQ(kelvash::serialization::ToJsonText(save()), before);
    EXPECT_EQ(SavedFileJson(), fileBefore);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(db->Writes().empty());
  }
  EXPECT_TRUE(DatabaseManager::IsWholeSaveRecord(whole.dump()));
}

TEST_F(DatabaseManagerTest, AnErrorAndASuccessPendingTogetherComeInTwoFramesErrorFirst) {
  Start({});
  Listen();
  auth->SetCurrentUser(player);
  db->Hold(true);
  cloud()->LoadData();  // will answer
  db->SetGet(ScriptedDatabase::Get::Fail);
  cloud()->LoadData();  // will fail
  db->Release();
  Frame();  // both complete before this frame
  EXPECT_EQ(heard, std::vector<std::string>{"error"});
  world.Step(1.0f / 60);
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "success"}));
}

TEST_F(DatabaseManagerTest, AFailedReadChangesNothingAndACancelledOneRaisesNothing) {
  struct Case {
    ScriptedDatabase::Get get;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {{ScriptedDatabase::Get::Fail, {"error"}}, {ScriptedDatabase::Get::Cancel, {}}};
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  db->Put("users/uid-ana", kelvash::serialization::ToJsonText(CloudRecord()));
  const auto before = kelvash::serialization::ToJsonText(save());
  for (const auto& c : cases) {
    heard.clear();
    db->SetGet(c.get);
    cloud()->LoadData();
    Settle();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(kelvash::serialization::ToJsonText(save()), before);
    EXPECT_TRUE(db->Writes().empty());
  }
}

TEST_F(DatabaseManagerTest, NobodySignedInMeansNoReadAndNothingRaised) {
  Start({});
  Listen();
  cloud()->LoadData();
  Settle();
  EXPECT_TRUE(db->Reads().empty());
  EXPECT_TRUE(heard.empty());
  services::auth::SetAuth(nullptr);
  cloud()->LoadData();
  Settle();
  EXPECT_TRUE(db->Reads().empty());
}

TEST_F(DatabaseManagerTest, AUserIdThatIsNotOnePathSegmentReadsAsAFailureAndTouchesNoOtherRecord) {
  Start(LocalRecord());
  Listen();
  db->Put("users/victim", kelvash::serialization::ToJsonText(CloudRecord()));
  auth->SetCurrentUser(services::auth::User{"x@example.com", true, "../victim"});
  const auto before = kelvash::serialization::ToJsonText(save());
  cloud()->LoadData();
  Settle();
  EXPECT_EQ(heard, std::vector<std::string>{"error"});
  EXPECT_EQ(kelvash::serialization::ToJsonText(save()), before);
  save().userInfo->logged = true;
  SaveAnnounced();
  db->Settle();
  EXPECT_EQ(db->Value("users/victim"), kelvash::serialization::ToJsonText(CloudRecord()));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "===>Firebase faulted !"));
}

TEST_F(DatabaseManagerTest, ADisabledManagerNoLongerUploads) {
  Start({});
  auth->SetCurrentUser(player);
  save().userInfo->logged = true;
  cloud()->gameObject()->SetActive(false);
  SaveAnnounced();
  db->Settle();
  EXPECT_TRUE(db->Writes().empty());
}

}  // namespace
