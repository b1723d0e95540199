// Cloud save: uploads of announced saves while logged in, once the record has
// been read in this session; reads that restore the progress, account, rating
// flags and coins (and nothing else), the outcome announced in a later frame;
// records as the database keeps them (no nulls, no empty lists) restored, and
// stored values that are not a save record changing nothing, locally or in
// the cloud.
#include "kelvash/serialization/database_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "support/failing_saves.h"
#include "support/online_fixture.h"

#include "engine/prefs.h"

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
  // Lines of `level` holding `part`.
  int Logged(engine::LogLevel level, const std::string& part) {
    auto texts = log.Texts(level);
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                           [&](const std::string& t) { return t.find(part) != std::string::npos; }));
  }
  void SaveAnnounced() { ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(true)); }
  // A read of the signed-in player's record, settled; what it heard is forgotten.
  void ReadCloud() {
    cloud()->LoadData();
    Settle();
    db->Settle();
    heard.clear();
    jsons.clear();
  }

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
    ReadCloud();
    const auto before = db->Writes().size();
    save().userInfo->logged = c.logged;
    save().coins += 1;
    ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(c.announced));
    db->Settle();
    if (c.uploads) {
      ASSERT_EQ(db->Writes().size(), before + 1);
      EXPECT_EQ(db->Writes().back().path, "users/uid-ana");
      EXPECT_EQ(db->Writes().back().json, kelvash::serialization::ToJsonText(save()));
    } else {
      EXPECT_EQ(db->Writes().size(), before);
    }
  }
}

TEST_F(DatabaseManagerTest, AFailedUploadIsLoggedAndASuccessfulOneIsSilent) {
  Start({});
  auth->SetCurrentUser(player);
  ReadCloud();
  const auto before = db->Writes().size();
  save().userInfo->logged = true;
  SaveAnnounced();
  db->Settle();
  world.Step(1.0f / 60);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "===>Firebase faulted !"));
  db->SetWriteFails(true);
  SaveAnnounced();
  db->Settle();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "===>Firebase faulted !"));
  EXPECT_EQ(db->Writes().size(), before + 2) << "nothing retried";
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

// The restore's save fails on a full disk: the restored record is live all
// the same and the screens hear of it; nothing goes up (the cloud already
// holds it), and the file keeps the local record.
TEST_F(DatabaseManagerTest, ARestoreWhoseSaveFailsIsStillLiveAndAnnounced) {
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  const auto cloudJson = kelvash::serialization::ToJsonText(CloudRecord());
  db->Put("users/uid-ana", cloudJson);
  const auto fileBefore = SavedFileJson();
  const auto writesBefore = db->Writes().size();
  log.Clear();
  {
    test::FailingSaves fullDisk;
    cloud()->LoadData();
    Settle();
  }
  EXPECT_EQ(heard, std::vector<std::string>{"success"});
  EXPECT_EQ(save().coins, 700);
  EXPECT_EQ(save().userInfo->userId, "uid-ana");
  EXPECT_EQ(SavedFileJson(), fileBefore);
  db->Settle();
  EXPECT_EQ(db->Writes().size(), writesBefore) << "no upload without a save";
  EXPECT_EQ(test::SaveErrorLines(log), 1u) << "the failed save is logged once";
  // The next save that works writes the restored record.
  SaveAnnounced();
  EXPECT_EQ(SavedFileJson(), kelvash::serialization::ToJsonText(save()));
}

// A pack bought while logged out is only on this device (the shop marks it):
// until the cloud holds it, a login's restore keeps the higher balance and the
// bought no-interstitial state, and uploads them. Without such a purchase the
// cloud's record comes in whole (a second device's fresh 100 coins do not
// outweigh the cloud's 90).
struct KeptCase {
  bool boughtHere;
  int localCoins;
  bool localAds;
  int cloudCoins;
  bool cloudAds;
  int coins;
  bool ads;
  bool stillMarked;
};

class RestoreKeepsWhatWasBoughtHere : public DatabaseManagerTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(RestoreKeepsWhatWasBoughtHere, UntilTheCloudHoldsIt) {
  const auto& c = GetParam();
  const char* key = DatabaseManager::kPurchaseNotInCloudKey;
  if (c.boughtHere) engine::Prefs::Shared().SetInt(key, 1);
  auto local = LocalRecord();
  local.coins = c.localCoins;
  local.userInfo->ads = c.localAds;
  Start(local);
  auth->SetCurrentUser(player);
  auto cloudRecord = CloudRecord();
  cloudRecord.coins = c.cloudCoins;
  cloudRecord.userInfo->ads = c.cloudAds;
  db->Put("users/uid-ana", kelvash::serialization::ToJsonText(cloudRecord));
  cloud()->LoadData();
  Settle();
  EXPECT_EQ(save().coins, c.coins);
  EXPECT_EQ(save().userInfo->ads, c.ads);
  EXPECT_EQ(save().userInfo->userId, "uid-ana") << "the account is the cloud's";
  EXPECT_EQ(engine::Prefs::Shared().HasKey(key), c.stillMarked);
  ASSERT_FALSE(db->Writes().empty());
  const auto uploaded = nlohmann::json::parse(db->Writes().back().json);
  EXPECT_EQ(uploaded["coins"], c.coins);
  EXPECT_EQ(uploaded["userInfo"]["ads"], c.ads);
  engine::Prefs::Shared().DeleteKey(key);
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseManager, RestoreKeepsWhatWasBoughtHere,
    ::testing::Values(KeptCase{true, 1100, false, 700, true, 1100, false, true},     // the pack bought here stays
                      KeptCase{true, 1100, false, 1100, false, 1100, false, false},  // the cloud has caught up
                      KeptCase{true, 200, true, 700, false, 700, false, false},      // the cloud is ahead
                      KeptCase{false, 100, true, 90, true, 90, true, false},         // a fresh second device
                      KeptCase{false, 1100, false, 700, true, 700, true, false}));   // nothing bought here

// The database drops nulls and empty lists and records: a fresh player's
// record comes back without them, and a missing key reads as the
// constructor's value.
TEST_F(DatabaseManagerTest, ARecordAsTheDatabaseKeepsItRestores) {
  auto fresh = CloudRecord();
  fresh.gameDatas->front()->wordsFound->clear();  // nothing found, nothing bought, no cells
  fresh.userInfo->lastGiftDate.reset();
  fresh.userInfo->facebookId.reset();
  fresh.dailyRewardsData->rewards->clear();
  fresh.adsData->date.reset();
  const auto written = kelvash::serialization::ToJsonText(fresh);
  const auto kept = services::clouddb::StoredForm(written);
  ASSERT_TRUE(kept);
  auto keptJson = nlohmann::json::parse(*kept);
  ASSERT_FALSE(keptJson.contains("dailyRewardsData"));
  ASSERT_FALSE(keptJson["gameDatas"][0].contains("unlockedHints"));
  ASSERT_FALSE(keptJson["userInfo"].contains("lastGiftDate"));

  auto whole = nlohmann::json::parse(written);
  auto edited = [&](auto edit) {
    auto j = whole;
    edit(j);
    return j.dump();
  };
  struct Case {
    const char* name;
    std::string json;
    int level;
  };
  const std::vector<Case> cases = {
      {"as the database keeps a fresh record", *kept, 12},
      {"no progress list", edited([](auto& j) { j.erase("gameDatas"); }), 1},
      {"a progress record without its level", edited([](auto& j) { j["gameDatas"][0].erase("level"); }), 1},
      {"a null progress list", edited([](auto& j) { j["gameDatas"] = nullptr; }), 1},
      {"an account without its e-mail", edited([](auto& j) { j["userInfo"].erase("email"); }), 12},
      {"no rating record", edited([](auto& j) { j.erase("rateData"); }), 12},
  };
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  db->StoreAsTheDatabaseDoes(true);
  auto levelIn = [&](const char* locale) {
    for (const auto& g : *save().gameDatas)
      if (g->locale == locale) return g->level;
    return 1;  // none: a new record starts at 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db->Put("users/uid-ana", c.json);
    cloud()->LoadData();
    Settle();
    EXPECT_EQ(heard.front(), "success");
    EXPECT_EQ(save().coins, 700);
    EXPECT_EQ(levelIn("fr"), c.level);
    for (const auto& g : *save().gameDatas) EXPECT_TRUE(g->wordsFound->empty());
    EXPECT_EQ(save().userInfo->lastGiftDate, std::nullopt);
    EXPECT_TRUE(save().userInfo->IsGiftAvailable());
    EXPECT_EQ(save().userInfo->userId, "uid-ana");
    EXPECT_EQ(save().adsData->availableAds, 3) << "the local allowance stays";
    db->Settle();
    ASSERT_FALSE(db->Writes().empty()) << "the restored record goes back up";
    EXPECT_EQ(db->Writes().back().json, kelvash::serialization::ToJsonText(save()));
    EXPECT_EQ(db->Value("users/uid-ana"), services::clouddb::StoredForm(kelvash::serialization::ToJsonText(save())));
    // What the database kept of that upload restores again, to the same.
    const auto restored = kelvash::serialization::ToJsonText(save());
    cloud()->LoadData();
    Settle();
    EXPECT_EQ(kelvash::serialization::ToJsonText(save()), restored);
    heard.clear();
    jsons.clear();
    save().coins = 1;
  }
}

TEST_F(DatabaseManagerTest, AStoredValueThatIsNoSaveRecordChangesNothingHereOrInTheCloud) {
  auto whole = nlohmann::json::parse(kelvash::serialization::ToJsonText(CloudRecord()));
  auto edited = [&](auto edit) {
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
      {"no account record", edited([](auto& j) { j.erase("userInfo"); })},
      {"no coins", edited([](auto& j) { j.erase("coins"); })},
      {"a null account", edited([](auto& j) { j["userInfo"] = nullptr; })},
      {"coins as null", edited([](auto& j) { j["coins"] = nullptr; })},
      {"coins as a text", edited([](auto& j) { j["coins"] = "700"; })},
      {"coins of 12.5", edited([](auto& j) { j["coins"] = 12.5; })},
      {"coins of 2^31", edited([](auto& j) { j["coins"] = 2147483648LL; })},
      {"coins of 2^53+1", edited([](auto& j) { j["coins"] = 9007199254740993LL; })},
      {"coins of 2^63", edited([](auto& j) { j["coins"] = 9223372036854775808ULL; })},
      {"coins of -5", edited([](auto& j) { j["coins"] = -5; })},
      {"a level of 0", edited([](auto& j) { j["gameDatas"][0]["level"] = 0; })},
      {"a level of -3", edited([](auto& j) { j["gameDatas"][0]["level"] = -3; })},
      {"a progress record that is a number", edited([](auto& j) { j["gameDatas"][0] = 3; })},
      {"a progress list that is an object", edited([](auto& j) { j["gameDatas"] = {{"level", 3}}; })},
      {"an account that is a list", edited([](auto& j) { j["userInfo"] = {1, 2}; })},
      {"logged as a text", edited([](auto& j) { j["userInfo"]["logged"] = "true"; })},
      {"a found word that is a number", edited([](auto& j) { j["gameDatas"][0]["wordsFound"] = {7}; })},
  };
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  save().userInfo->logged = true;
  SaveAnnounced();
  const auto before = kelvash::serialization::ToJsonText(save());
  const auto fileBefore = SavedFileJson();
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DatabaseManager::RestoreRefusal(json).empty());
    db->Put("users/uid-ana", json);
    cloud()->LoadData();
    Settle();
    EXPECT_EQ(kelvash::serialization::ToJsonText(save()), before);
    EXPECT_EQ(SavedFileJson(), fileBefore);
    EXPECT_EQ(heard, std::vector<std::string>{"error"}) << "refused, and the screen hears of it";
    EXPECT_TRUE(cloud()->CloudCopyUnreadable());
    // The next save stays here: the cloud record is not overwritten unasked.
    SaveAnnounced();
    db->Settle();
    EXPECT_TRUE(db->Writes().empty());
    EXPECT_EQ(db->Value("users/uid-ana"), json);
    heard.clear();
  }
  EXPECT_EQ(Logged(engine::LogLevel::Error, "no save record"), static_cast<int>(cases.size()));
  EXPECT_EQ(DatabaseManager::RestoreRefusal(whole.dump()), "");
}

// Nothing replaces a cloud record this session has not read: after a failed
// read saves stay here, and a read that works (the restore button) lets
// uploads go out again.
TEST_F(DatabaseManagerTest, NoUploadReplacesARecordThatCouldNotBeRead) {
  Start(LocalRecord());
  Listen();
  auth->SetCurrentUser(player);
  save().userInfo->logged = true;
  const auto cloudJson = kelvash::serialization::ToJsonText(CloudRecord());
  db->Put("users/uid-ana", cloudJson);
  EXPECT_FALSE(cloud()->CloudCopyRead());
  SaveAnnounced();  // before any read
  db->Settle();
  EXPECT_TRUE(db->Writes().empty());

  db->SetGet(ScriptedDatabase::Get::Fail);
  cloud()->LoadData();
  Settle();
  EXPECT_EQ(heard, std::vector<std::string>{"error"});
  EXPECT_TRUE(cloud()->CloudCopyUnreadable());
  save().coins = 90;
  SaveAnnounced();
  db->Settle();
  EXPECT_TRUE(db->Writes().empty());
  EXPECT_EQ(db->Value("users/uid-ana"), cloudJson);
  EXPECT_EQ(Logged(engine::LogLevel::Error, "scripted read failure"), 1);

  // The retry works: the record is restored and uploads follow.
  db->SetGet(ScriptedDatabase::Get::Answer);
  cloud()->LoadData();
  Settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "success"}));
  EXPECT_EQ(save().coins, 700);
  EXPECT_TRUE(cloud()->CloudCopyRead());
  EXPECT_FALSE(cloud()->CloudCopyUnreadable());
  save().coins = 710;
  SaveAnnounced();
  db->Settle();
  EXPECT_EQ(nlohmann::json::parse(*db->Value("users/uid-ana"))["coins"], 710);

  // A later read that fails closes the way again.
  db->SetGet(ScriptedDatabase::Get::Fail);
  cloud()->LoadData();
  Settle();
  const auto writes = db->Writes().size();
  SaveAnnounced();
  db->Settle();
  EXPECT_EQ(db->Writes().size(), writes);
}

// Signed in from an earlier run: the record is looked at, not restored, and
// the saves made meanwhile go out once it has been seen; when it cannot be
// read they stay here and the screen is told.
class StartSignedIn : public DatabaseManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartSignedIn, TheRecordIsCheckedBeforeAnyUpload) {
  const bool readable = GetParam();
  db->Put("users/uid-ana", kelvash::serialization::ToJsonText(CloudRecord()));
  if (!readable) db->SetGet(ScriptedDatabase::Get::Fail);
  db->Hold(true);
  auto local = LocalRecord();
  local.userInfo->logged = true;
  auth->SetCurrentUser(player);
  Start(local);
  Listen();
  ASSERT_EQ(db->Reads(), std::vector<std::string>{"users/uid-ana"});
  save().coins = 55;
  SaveAnnounced();  // while the check is under way
  db->Hold(false);
  db->Release();
  Settle();
  db->Settle();
  EXPECT_EQ(save().coins, 55) << "nothing restored";
  if (readable) {
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(db->Writes().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(db->Writes()[0].json)["coins"], 55);
  } else {
    EXPECT_EQ(heard, std::vector<std::string>{"error"});
    EXPECT_TRUE(db->Writes().empty());
    EXPECT_TRUE(cloud()->CloudCopyUnreadable());
  }
}

INSTANTIATE_TEST_SUITE_P(Record, StartSignedIn, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Readable" : "Unreadable"; });

// With no session (the tokens of the last run are gone) saves stay here and
// a line says so, once.
TEST_F(DatabaseManagerTest, ALoggedSaveWithNobodySignedInSaysItStaysHere) {
  Start({});
  save().userInfo->logged = true;
  SaveAnnounced();
  SaveAnnounced();
  db->Settle();
  EXPECT_TRUE(db->Writes().empty());
  EXPECT_EQ(Logged(engine::LogLevel::Info, "nobody is signed in"), 1);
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
  EXPECT_TRUE(db->Writes().empty()) << "a record never read is not written";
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
