#include "kelvash/serialization/database_manager.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/world.h"
#include "kelvash/serialization/read_error.h"
#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"
#include "services/auth.h"
#include "services/cloud_database.h"

namespace kelvash::serialization {

namespace {

constexpr const char* kTag = "DatabaseManager";
constexpr const char* kUsersKey = "users";

// Every key `shape` has must be in `value`, at every level; list elements
// are held to the first element of the shape's list.
bool Covers(const nlohmann::json& shape, const nlohmann::json& value) {
  if (shape.is_object()) {
    if (!value.is_object()) return false;
    for (const auto& [key, part] : shape.items()) {
      auto it = value.find(key);
      if (it == value.end()) return false;
      if ((part.is_object() || part.is_array()) && !Covers(part, *it)) return false;
    }
    return true;
  }
  if (shape.is_array()) {
    if (!value.is_array()) return false;
    if (shape.empty()) return true;
    for (const auto& element : value)
      if (!Covers(shape.front(), element)) return false;
    return true;
  }
  return true;
}

// What a whole record looks like: every field, with one progress record so
// that list elements are checked too.
const nlohmann::json& SaveShape() {
  static const nlohmann::json shape = [] {
    SaveData sample;
    sample.gameDatas->push_back(std::make_shared<GameplaySaveData>(Text("en")));
    sample.dailyRewardsData->rewards->push_back(std::make_shared<DailyRewardSaveData>(Text("2020-01-01"), false));
    return nlohmann::json::parse(ToJsonText(sample));
  }();
  return shape;
}

}  // namespace

bool DatabaseManager::IsWholeSaveRecord(std::string_view json) {
  auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !Covers(SaveShape(), parsed)) return false;
  // The restored parts are taken whole: a null in their place is no record.
  for (const char* key : {"gameDatas", "userInfo", "rateData", "coins"})
    if (parsed[key].is_null()) return false;
  return true;
}

void DatabaseManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  auto* saves = SaveManager::Instance();
  if (!saves) return;
  saves_ = saves->RefTo<SaveManager>();
  saves->OnGameSaved.Add(this, &DatabaseManager::OnGameSaved, kTag);
}

void DatabaseManager::OnDisable() {
  // Only a manager that is still there: asking for the instance now could
  // make a new one while the process winds down.
  if (auto* saves = saves_.get()) saves->OnGameSaved.Remove(this, kTag);
}

void DatabaseManager::OnGameSaved(std::shared_ptr<SaveData> saveData) {
  auto auth = services::auth::Auth();
  if (!auth) return;
  auto user = auth->CurrentUser();
  if (!user) return;
  if (!saveData || !saveData->userInfo || !saveData->userInfo->logged) return;
  auto db = services::clouddb::Database();
  if (!db) return;
  db->SetRawJson(services::clouddb::Reference(kUsersKey).Child(user->userId), ToJsonText(*saveData),
                 [](bool ok, const std::string&) {
                   // The reason stays out of the log: it may quote the request.
                   if (!ok) engine::Log::Info("===>Firebase faulted !");
                 });
}

void DatabaseManager::LoadData() {
  auto auth = services::auth::Auth();
  if (!auth) return;
  auto user = auth->CurrentUser();
  if (!user) return;
  auto self = RefTo<DatabaseManager>();
  auto db = services::clouddb::Database();
  if (!db) {
    // Signed in with no database to read from: the read can only fail.
    raiseRestoreError.store(true, std::memory_order_release);
    return;
  }
  auto ref = services::clouddb::Reference(kUsersKey).Child(user->userId);
  db->KeepSynced(ref, true);
  auto poster = world().mainThread().poster();
  db->GetOnce(ref, [self, poster](services::clouddb::GetResult result) {
    using Status = services::clouddb::GetResult::Status;
    if (result.status == Status::Cancelled) return;
    poster.Post([self, result = std::move(result)]() mutable {
      auto* manager = self.get();
      if (!manager) return;
      if (result.status == Status::Failed) {
        manager->raiseRestoreError.store(true, std::memory_order_release);
        return;
      }
      manager->ApplyRead(std::move(result.rawJson));
    });
  });
}

void DatabaseManager::ApplyRead(Text json) {
  restoreJson = json;
  auto* saves = SaveManager::Instance();
  if (!saves || !saves->save()) return;
  auto& live = *saves->save();
  if (json) {
    if (!IsWholeSaveRecord(*json)) return;  // not a save record: nothing changes
    std::shared_ptr<SaveData> read;
    try {
      read = FromJsonText<SaveData>(*json);
    } catch (const SaveReadError&) {
      return;
    }
    live.gameDatas = read->gameDatas;
    live.userInfo = read->userInfo;
    live.rateData = read->rateData;
    live.coins = read->coins;
  } else if (auto auth = services::auth::Auth()) {
    if (auto user = auth->CurrentUser()) {
      auto& info = *live.userInfo;
      info.logged = true;
      info.email = user->email;
      info.emailVerified = user->emailVerified;
      info.userId = user->userId;
    }
  }
  saves->SaveGame(true);
  raiseRestoreSuccess.store(true, std::memory_order_release);
}

void DatabaseManager::Update() {
  if (raiseRestoreError.exchange(false, std::memory_order_acq_rel)) {
    if (OnErrorLoadingDataFromFirebase.HasSubscribers()) OnErrorLoadingDataFromFirebase.Invoke();
    return;
  }
  if (raiseRestoreSuccess.exchange(false, std::memory_order_acq_rel) && OnDataLoadedFromFirebase.HasSubscribers())
    OnDataLoadedFromFirebase.Invoke(restoreJson);
}

}  // namespace kelvash::serialization
