#include "kelvash/serialization/database_manager.h"

#include <algorithm>

#include "engine/prefs.h"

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
constexpr const char* kNoSession =
    "Cloud save: nobody is signed in this session; saves stay on this device until the player logs in again";

std::string CurrentUserId() {
  auto auth = services::auth::Auth();
  if (!auth) return {};
  auto user = auth->CurrentUser();
  return user ? user->userId : std::string();
}

bool LoggedOnDevice() {
  auto* saves = SaveManager::Instance();
  return saves && saves->save() && saves->save()->userInfo && saves->save()->userInfo->logged;
}

}  // namespace

std::string DatabaseManager::RestoreRefusal(std::string_view json) {
  auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return "not a valid JSON text";
  if (!parsed.is_object()) return "not a JSON object";
  for (const char* key : {"coins", "userInfo"}) {
    auto it = parsed.find(key);
    if (it == parsed.end() || it->is_null()) return std::string("no ") + key;
  }
  std::shared_ptr<SaveData> read;
  try {
    read = FromJsonText<SaveData>(json);
  } catch (const SaveReadError& e) {
    return e.what();
  }
  if (read->coins < 0) return "coins below 0";
  if (read->gameDatas)
    for (const auto& game : *read->gameDatas)
      if (game && game->level < 1) return "a level below 1";
  return {};
}

bool DatabaseManager::CloudCopyRead() const {
  auto id = CurrentUserId();
  return !id.empty() && id == readFor_;
}

bool DatabaseManager::CloudCopyUnreadable() const {
  auto id = CurrentUserId();
  return !id.empty() && id == unreadableFor_;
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

void DatabaseManager::Start() {
  if (!LoggedOnDevice()) return;
  // Signed in from an earlier run: look at the cloud record before anything
  // is uploaded over it.
  if (!CurrentUserId().empty()) return StartRead(ReadKind::Check);
  if (services::auth::Auth() && !std::exchange(toldNoSession_, true)) engine::Log::Info(kNoSession);
}

void DatabaseManager::OnGameSaved(std::shared_ptr<SaveData> saveData) {
  if (!saveData || !saveData->userInfo || !saveData->userInfo->logged) return;
  auto auth = services::auth::Auth();
  auto user = auth ? auth->CurrentUser() : std::nullopt;
  if (!user) {
    if (auth && !std::exchange(toldNoSession_, true)) engine::Log::Info(kNoSession);
    return;
  }
  auto json = ToJsonText(*saveData);
  if (user->userId != readFor_) {
    // Not read yet (or unreadable): this save stays here; the newest one goes
    // out once a check finds the record.
    heldBackFor_ = user->userId;
    heldBack_ = std::move(json);
    if (!std::exchange(toldHeldBack_, true))
      engine::Log::Info("Cloud save: the cloud copy has not been read in this session; saves stay on this "
                        "device until it is");
    return;
  }
  Upload(user->userId, std::move(json));
}

void DatabaseManager::Upload(const std::string& userId, std::string json) {
  auto db = services::clouddb::Database();
  if (!db) return;
  db->SetRawJson(services::clouddb::Reference(kUsersKey).Child(userId), std::move(json),
                 [](bool ok, const std::string&) {
                   // The reason stays out of the log: it may quote the request.
                   if (!ok) engine::Log::Info("===>Firebase faulted !");
                 });
}

void DatabaseManager::LoadData() { StartRead(ReadKind::Restore); }

void DatabaseManager::StartRead(ReadKind kind) {
  auto auth = services::auth::Auth();
  if (!auth) return;
  auto user = auth->CurrentUser();
  if (!user) return;
  auto self = RefTo<DatabaseManager>();
  auto db = services::clouddb::Database();
  if (!db) {
    // Signed in with no database to read from: the read can only fail.
    ReadFailed(user->userId, "no database");
    return;
  }
  auto ref = services::clouddb::Reference(kUsersKey).Child(user->userId);
  db->KeepSynced(ref, true);
  auto poster = world().mainThread().poster();
  db->GetOnce(ref, [self, poster, kind, userId = user->userId](services::clouddb::GetResult result) {
    using Status = services::clouddb::GetResult::Status;
    if (result.status == Status::Cancelled) return;
    poster.Post([self, kind, userId, result = std::move(result)]() mutable {
      auto* manager = self.get();
      if (!manager) return;
      if (result.status == Status::Failed) return manager->ReadFailed(userId, result.error);
      manager->ApplyRead(std::move(result.rawJson), userId, kind);
    });
  });
}

void DatabaseManager::ReadFailed(const std::string& userId, const std::string& why) {
  // Whatever this session saw before, the record is unknown now: nothing
  // goes over it until a read works again.
  if (readFor_ == userId) readFor_.clear();
  unreadableFor_ = userId;
  // The database clients' reasons name no token or address.
  engine::Log::Error(std::string(kTag) + ": could not read the cloud copy (" + why +
                     "); saves stay on this device");
  raiseRestoreError.store(true, std::memory_order_release);
}

void DatabaseManager::ApplyRead(Text json, const std::string& userId, ReadKind kind) {
  if (json) {
    if (auto why = RestoreRefusal(*json); !why.empty())
      return ReadFailed(userId, "the stored value is no save record: " + why);
  }
  readFor_ = userId;
  if (unreadableFor_ == userId) unreadableFor_.clear();
  auto* saves = SaveManager::Instance();
  if (kind == ReadKind::Check) {
    // Seen, not restored: the device goes on with its own record.
    if (heldBack_ && heldBackFor_ == userId) Upload(userId, *std::exchange(heldBack_, std::nullopt));
    return;
  }
  heldBack_.reset();  // the restore's own save goes out instead
  restoreJson = json;
  if (!saves || !saves->save()) return;
  auto& live = *saves->save();
  if (json) {
    auto read = FromJsonText<SaveData>(*json);  // checked above
    const int localCoins = live.coins;
    const bool adsBought = live.userInfo && !live.userInfo->ads;
    live.gameDatas = read->gameDatas;
    live.userInfo = read->userInfo;
    live.rateData = read->rateData;
    live.coins = read->coins;
    // A pack bought here while nobody was signed in is not in the cloud copy:
    // until the cloud holds it, a restore keeps the higher balance and the
    // bought no-interstitial state, and the save below uploads them.
    auto& prefs = engine::Prefs::Shared();
    if (prefs.GetInt(kPurchaseNotInCloudKey, 0) != 0) {
      const bool cloudHasIt = read->coins >= localCoins && !(adsBought && read->userInfo && read->userInfo->ads);
      if (cloudHasIt) {
        prefs.DeleteKey(kPurchaseNotInCloudKey);
      } else {
        live.coins = std::max(read->coins, localCoins);
        if (adsBought && live.userInfo) live.userInfo->ads = false;
      }
    }
  } else if (auto auth = services::auth::Auth()) {
    engine::Prefs::Shared().DeleteKey(kPurchaseNotInCloudKey);  // the whole record goes up
    if (auto user = auth->CurrentUser()) {
      auto& info = *live.userInfo;
      info.logged = true;
      info.email = user->email;
      info.emailVerified = user->emailVerified;
      info.userId = user->userId;
    }
  }
  // A failed write is logged by the store: the restored record is live all
  // the same (on disk with the next save that works), so the screens hear
  // of the restore.
  static_cast<void>(saves->SaveGame(true));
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
