// The cloud save against an independent realtime-database server (started by
// scripts/test_online.sh, its address in KELVASH_DATABASE_SERVER), which
// keeps values as the real database does: no nulls, no empty lists or
// records, keys answered in sorted order. Through the program's own REST
// client and the cloud save manager: records written and read back, saves
// made close together, records of another shape, keys that need escaping,
// and two devices one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/online_device.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "services/online_config.h"
#include "services/rest_database.h"
#include "support/online_fixture.h"
#include "support/rest_backend.h"

namespace {

using namespace std::chrono_literals;
using kelvash::serialization::DatabaseManager;
using kelvash::serialization::SaveData;
using kelvash::serialization::Text;
using kelvash::serialization::ToJsonText;
using services::clouddb::GetResult;
using services::clouddb::Reference;
using services::online::RestDatabase;

// An unset variable and an empty one both give an empty text, which the tests take as the sign to
// skip.
std::string ServerBase() {
  const char* base = std::getenv("KELVASH_DATABASE_SERVER");
  return base ? base : "";
}

// The settings go through JSON text and the program's own parser instead of being filled in by
// hand.
services::online::OnlineConfig ServerConfig() {
  nlohmann::json j = {{"projectId", "demo-kelvash"}, {"apiKey", "k"},        {"appId", "1"},
                      {"clientToken", "t"},          {"databaseUrl", ServerBase()}};
  return services::online::ParseOnlineConfig(j.dump());
}

// The server takes any token: it does not hold the per-user rule (the
// loopback server's tests do).
std::shared_ptr<RestDatabase> Client() {
  return std::make_shared<RestDatabase>(ServerConfig(),
                                        [](const std::atomic<bool>*, std::string*) { return std::string("any"); });
}

Reference UserRef(const std::string& uid) { return Reference("users").Child(uid); }

// Turns the asynchronous write into a blocking one: the future is released by the callback, and no
// world is stepped meanwhile. Capturing the promise by reference works because the function waits
// for that callback. On failure `first` is false and `second` holds the error text.
std::pair<bool, std::string> Set(RestDatabase& db, const Reference& ref, std::string json) {
  std::promise<std::pair<bool, std::string>> done;
  auto f = done.get_future();
  db.SetRawJson(ref, std::move(json), [&](bool ok, std::string e) { done.set_value({ok, std::move(e)}); });
  return f.get();
}

GetResult Get(RestDatabase& db, const Reference& ref) {
  std::promise<GetResult> done;
  auto f = done.get_future();
  db.GetOnce(ref, [&](GetResult r) { done.set_value(std::move(r)); });
  return f.get();
}

// Looks at the server through a client of its own, so the look does not count among the requests
// of the fixture's `rest`. A missing record is a successful read without `rawJson` and gives
// nullopt, while a failed read is reported as a test failure.
std::optional<nlohmann::json> Stored(const std::string& uid) {
  auto db = Client();
  auto read = Get(*db, UserRef(uid));
  EXPECT_EQ(read.status, GetResult::Status::Snapshot) << read.error;
  if (!read.rawJson) return std::nullopt;
  return nlohmann::json::parse(*read.rawJson);
}

// A player with some of everything: progress, found words, a calendar, an
// account.
SaveData Played() {
  SaveData r;
  // Differs from the "en" of the device that restores this record, so the test can tell whether
  // the device's locale was overwritten.
  r.currentLocale = "fr";
  r.coins = 700;
  auto fr = std::make_shared<kelvash::serialization::GameplaySaveData>(Text("fr"));
  fr->level = 12;
  fr->wordsFound->push_back(Text("CHAT"));
  fr->unlockedCells->push_back(Text("0-0"));
  fr->unlockedHints->push_back(Text("CHAT"));
  r.gameDatas->push_back(fr);
  r.dailyRewardsData->rewards->push_back(
      std::make_shared<kelvash::serialization::DailyRewardSaveData>(Text("2026-12-24"), true));
  r.dailyRewardsData->rewards->push_back(
      std::make_shared<kelvash::serialization::DailyRewardSaveData>(Text("2026-12-25"), false));
  r.adsData->availableAds = 10;
  r.adsData->date = "2026-12-25";
  r.userInfo->logged = true;
  r.userInfo->userId = "uid-ana";
  r.userInfo->email = "ana@example.com";
  r.userInfo->emailVerified = true;
  r.userInfo->lastGiftDate = "2026-12-24";
  r.rateData->interacted = true;
  return r;
}

// A fresh player just logged in: every null and empty list a new save has.
SaveData Fresh() {
  SaveData r;
  r.Init("en");
  r.userInfo->logged = true;
  r.userInfo->userId = "uid-ana";
  return r;
}

class IndependentDatabase : public test::OnlineFixture {
 protected:
  void SetUp() override {
    // The skip returns before the base fixture is set up.
    if (ServerBase().empty()) GTEST_SKIP() << "KELVASH_DATABASE_SERVER is not set (make test-online sets it)";
    OnlineFixture::SetUp();
    rest = Client();
    // Comes after the base SetUp and before `StartAs`, so this client is the installed one when
    // the game starts.
    services::clouddb::SetDatabase(rest);
  }
  void TearDown() override {
    // gtest calls TearDown even after a skip in SetUp, and then there is nothing of the base
    // fixture to take down.
    if (ServerBase().empty()) return;
    OnlineFixture::TearDown();
  }
  // Starts the game on `local` with `uid` signed in, the outcomes heard.
  void StartAs(const SaveData& local, const std::string& uid) {
    Start(local);
    // The user is put in place directly, so no sign-in request is made.
    auth->SetCurrentUser(services::auth::User{"ana@example.com", true, uid});
    // Every load outcome adds one word to `heard`. `Restore` waits for the list to grow, and the
    // tests compare its content.
    cloud()->OnDataLoadedFromFirebase.Connect([this](Text) { heard.push_back("success"); });
    cloud()->OnErrorLoadingDataFromFirebase.Connect([this] { heard.push_back("error"); });
  }
  // Frames in real time until `done` and no request is under way, at most 10 s.
  template <class F>
  bool Until(F done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      // The step comes before the check, so at least one frame runs even if `done` holds from the
      // start. `Until([] { return true; })` therefore means: run a frame, then go on until the
      // uploads under way have ended.
      world.Step(1.0f / 60);
      if (done() && rest->inFlight() == 0) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool Restore() {
    // Counted before the load begins, so an outcome that arrives during the call itself is not
    // missed. True means only that an outcome came; whether it was a success or an error is in
    // `heard`.
    const auto before = heard.size();
    cloud()->LoadData();
    return Until([&] { return heard.size() > before; });
  }
  // Returns without waiting for an upload; a following `Until` does that.
  void SaveAnnounced() { ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(true)); }
  // Comparing parsed JSON makes the order of keys irrelevant.
  static nlohmann::json Part(const SaveData& s, const char* key) { return nlohmann::json::parse(ToJsonText(s))[key]; }

  std::shared_ptr<RestDatabase> rest;
  std::vector<std::string> heard;
};

TEST_F(IndependentDatabase, AWholeRecordWrittenAndReadBackRestores) {
  struct Case {
    const char* name;
    SaveData record;
    std::vector<std::string> dropped;  // paths the server keeps nothing of
  };
  const std::vector<Case> cases = {
      {"played", Played(), {}},
      {"fresh", Fresh(),
       {"/dailyRewardsData", "/adsData/date", "/userInfo/lastGiftDate", "/userInfo/facebookId", "/userInfo/email",
        "/gameDatas/0/unlockedCells", "/gameDatas/0/wordsFound", "/gameDatas/0/unlockedHints"}},
  };
  SaveData local;
  local.Init("en");
  // Not the 700 of the played record, so a restore that changed nothing would show.
  local.coins = 3;
  StartAs(local, "uid-ana");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = ToJsonText(c.record);
    auto write = Set(*rest, UserRef("uid-ana"), written);
    ASSERT_TRUE(write.first) << write.second;
    auto kept = Stored("uid-ana");
    ASSERT_TRUE(kept);
    for (const auto& path : c.dropped)
      EXPECT_FALSE(kept->contains(nlohmann::json::json_pointer(path))) << path << " is kept: " << kept->dump();
    EXPECT_EQ(*kept, nlohmann::json::parse(*services::clouddb::StoredForm(written)))
        << "the server keeps what our stand-ins keep";

    // Drops the outcomes of the previous case, so that exactly one "success" can be expected.
    heard.clear();
    ASSERT_TRUE(Restore());
    EXPECT_EQ(heard, std::vector<std::string>{"success"});
    EXPECT_EQ(save().coins, c.record.coins);
    // The whole part has to match, including what the server did not keep. For the fresh record
    // the server has no `/gameDatas/0/wordsFound`, yet the restored save must show the same empty
    // list as the record written.
    EXPECT_EQ(Part(save(), "gameDatas"), Part(c.record, "gameDatas"));
    EXPECT_EQ(Part(save(), "userInfo"), Part(c.record, "userInfo"));
    EXPECT_EQ(Part(save(), "rateData"), Part(c.record, "rateData"));
    EXPECT_EQ(save().currentLocale, "en") << "the device's own locale stays";
  }
}

TEST_F(IndependentDatabase, SavesMadeCloseTogetherLeaveTheNewerOnTheServer) {
  auto local = Fresh();
  StartAs(local, "uid-close");
  ASSERT_TRUE(Restore());  // no record yet: this session may upload
  // Round 0 saves 100 and then 105, and round 4 saves 140 and then 145. The steps of 10 keep the
  // values of different rounds apart, so a leftover of an earlier round cannot pass for the
  // expected one.
  for (int round = 0; round < 5; ++round) {
    save().coins = 100 + round * 10;
    SaveAnnounced();  // the level end
    save().coins += 5;
    SaveAnnounced();  // the doubled coins, at once after
    // Both uploads must have ended before the server is read, or the older value could still be
    // seen.
    ASSERT_TRUE(Until([] { return true; }));
    auto kept = Stored("uid-close");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["coins"], 105 + round * 10);
  }
}

TEST_F(IndependentDatabase, ARecordOfAnotherShapeIsRefusedAndStaysOnTheServer) {
  auto whole = nlohmann::json::parse(ToJsonText(Played()));
  // Every case changes one field in a new copy of the whole record, so only that field can be the
  // cause of the refusal. In the braces of the JSON library `{1, 2, 3}` becomes a list, whereas
  // `{{"level", 3}}`, a pair starting with a text, becomes an object.
  auto edited = [&](auto edit) {
    auto j = whole;
    edit(j);
    return j.dump();
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a list where the account was", edited([](auto& j) { j["userInfo"] = {1, 2, 3}; })},
      {"an object where the progress list was", edited([](auto& j) { j["gameDatas"] = {{"level", 3}}; })},
      {"a text for the coins", edited([](auto& j) { j["coins"] = "700"; })},
      {"a fraction for the coins", edited([](auto& j) { j["coins"] = 12.5; })},
      {"coins below 0", edited([](auto& j) { j["coins"] = -5; })},
  };
  SaveData local;
  local.Init("en");
  // Differs from the 700 of the edited record, so any coins taken over from a refused record would
  // show.
  local.coins = 40;
  local.userInfo->logged = true;
  StartAs(local, "uid-shape");
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Set(*rest, UserRef("uid-shape"), json).first);
    // Taken as the server kept it and before the restore, so the comparison at the end covers both
    // the refused load and the save after it.
    const auto onServer = Stored("uid-shape");
    heard.clear();
    ASSERT_TRUE(Restore());
    EXPECT_EQ(heard, std::vector<std::string>{"error"});
    EXPECT_EQ(save().coins, 40);
    // After a refused load this save must not be uploaded, or the device's 40 coins would replace
    // the player's record. The wait that follows gives an upload, had one begun, the time to reach
    // the server.
    SaveAnnounced();
    ASSERT_TRUE(Until([] { return true; }));
    EXPECT_EQ(Stored("uid-shape"), onServer) << "not overwritten";
  }
}

TEST_F(IndependentDatabase, AUserIdThatNeedsEscapingRoundTrips) {
  // Each id holds something an address would read differently if it were not escaped: a space,
  // `&`, `?`, `+`, a ready-made `%2F` that must not turn into a slash, and a letter of two UTF-8
  // bytes.
  const std::vector<std::string> ids = {"uid a&b", "uid%2Fx", "uid?auth=x", "caf\xc3\xa9", "uid+1"};
  auto db = Client();
  // An unescaped `uid?auth=x` would end at the question mark and address plain `uid`. This record
  // is there to show such a stray write.
  ASSERT_TRUE(Set(*db, UserRef("uid"), R"({"coins":1})").first);
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    // The coins are the id's length in bytes, for example 7 for `uid a&b` and 10 for `uid?auth=x`,
    // which tells most of the records apart.
    const std::string json = R"({"coins":)" + std::to_string(id.size()) + "}";
    auto write = Set(*db, UserRef(id), json);
    ASSERT_TRUE(write.first) << write.second;
    auto read = Get(*db, UserRef(id));
    ASSERT_EQ(read.status, GetResult::Status::Snapshot) << read.error;
    EXPECT_EQ(read.rawJson, json);
  }
  EXPECT_EQ(Stored("uid"), nlohmann::json::parse(R"({"coins":1})")) << "no other record touched";

  // Through the cloud save: uploaded and restored under that id.
  auto local = Fresh();
  local.coins = 321;
  StartAs(local, "uid a&b");
  ASSERT_TRUE(Set(*rest, UserRef("uid a&b"), ToJsonText(local)).first);
  // The local coins are lowered after the record with 321 was written, so 321 can only come back
  // from the server.
  save().coins = 1;
  ASSERT_TRUE(Restore());
  EXPECT_EQ(save().coins, 321);
  save().coins = 322;
  SaveAnnounced();
  ASSERT_TRUE(Until([] { return true; }));
  EXPECT_EQ((*Stored("uid a&b"))["coins"], 322);
}

// Two devices, one after the other, on the program's REST clients: sign-in
// and the social login through the loopback backend, the records on the
// independent server.
TEST(IndependentDatabaseFlow, ASecondDeviceRestoresWhatTheFirstUploaded) {
  // This test has no fixture and so makes the skip check itself.
  if (ServerBase().empty()) GTEST_SKIP() << "KELVASH_DATABASE_SERVER is not set (make test-online sets it)";
  test::RestBackend server;
  server.AddSocialUser("fb-device-token", "1001", "ann@example.com");
  server.SetDeviceLogin(0, test::RestBackend::DeviceAnswer::Approve, "fb-device-token");
  const std::string uid = test::RestBackend::UidFor("1001");
  // Writing null removes a record in a realtime database. With one left under this id, the first
  // device would restore it, and the wait for its first upload would prove nothing.
  ASSERT_TRUE(Set(*Client(), UserRef(uid), "null").first);  // a player new to this server
  int coins = 0;
  {
    test::OnlineDevice first(server, ServerBase());
    first.LogIn();
    EXPECT_EQ(first.save().userInfo->userId, uid);
    // The first upload is awaited before the progress changes, so it is seen apart from the later
    // one.
    ASSERT_TRUE(first.Until([&] { return Stored(uid).has_value(); })) << "no first upload";
    first.English().level = 3;
    first.save().coins += 10;
    coins = first.save().coins;
    ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(true));
    // The upload has to arrive while the device still exists, because its destructor shuts the
    // services down at the end of this block. Only then is the second device built, as both use
    // the same global instances.
    ASSERT_TRUE(first.Until([&] {
      auto kept = Stored(uid);
      return kept && (*kept)["coins"] == coins;
    }));
  }
  test::OnlineDevice second(server, ServerBase());
  // The second device starts in a new data folder at level 1, and its coins are set to 1. Level 3
  // and the first device's coins can therefore only come from the restore.
  EXPECT_EQ(second.English().level, 1);
  second.save().coins = 1;
  second.LogIn();
  EXPECT_EQ(second.English().level, 3);
  EXPECT_EQ(second.save().coins, coins);
  EXPECT_EQ(second.Everything().find("fb-device-token"), std::string::npos);
}

}  // namespace
