/*
 * Provides sign-in, a database and a social login from an account folder on the device, without a
 * network. EmbeddedSocial lets the player pick an account and opens a session for it in
 * LocalSessions, which yields a random access token. EmbeddedAuth accepts only tokens found in
 * those same sessions and makes the account its current user, and LocalDatabase serves that user's
 * own record alone. LocalLoginMemory keeps the two ids that restore both logins at the next start.
 * Sign-in and database jobs run on workers and complete there.
 */
#include "services/embedded_online.h"

#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/world.h"
#include "services/account_dialog.h"
#include "services/internal/main_thread_delivery.h"

namespace services {
namespace {

// 256 random bits as hex, straight from the system's random source: these
// tokens are the only proof of a login.
std::string SecretToken() {
  // One device for each thread, because calls on a shared std::random_device are not synchronized.
  static thread_local std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Eight words of 32 bits give eight digits each, 64 in all. The lowest four bits come first, so
  // 0x1234ABCD is written "dcba4321".
  for (int i = 0; i < 8; ++i) {
    auto word = static_cast<std::uint32_t>(device());
    for (int k = 0; k < 8; ++k, word >>= 4) out += kHex[word & 0xF];
  }
  return out;
}

auth::SignInResult Failed(std::string why) { return {auth::SignInResult::Status::Failed, std::move(why)}; }

}  // namespace

// Each call adds a session, so several tokens can stand for one account. They are held in memory
// only, which is why a restored login opens a new one.
std::string LocalSessions::Open(const local::LocalAccount& account) {
  std::string token = SecretToken();
  std::lock_guard lock(mutex_);
  byToken_[token] = account;
  return token;
}

std::optional<local::LocalAccount> LocalSessions::Find(const std::string& accessToken) const {
  std::lock_guard lock(mutex_);
  auto it = byToken_.find(accessToken);
  if (it == byToken_.end()) return std::nullopt;
  return it->second;
}

// --- what the device remembers ---

LocalLoginMemory::LocalLoginMemory(std::filesystem::path file) : file_(std::move(file)) {}

// Reads the file anew each time; Get and Set call it with mutex_ held. A missing file gives an
// empty map, and so does a damaged one, after one log entry for the life of this object.
std::map<std::string, std::string> LocalLoginMemory::Read() const {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (file_.empty() || !std::filesystem::exists(file_, ec)) return out;
  try {
    // Without exceptions a parse error yields a discarded value, which is no object, so broken
    // JSON and a wrong top level both end in the throw below.
    const auto json = nlohmann::json::parse(engine::ReadRegularFile(file_, kMaxBytes), nullptr, false);
    if (!json.is_object()) throw std::runtime_error("not one JSON object");
    for (const auto& [key, value] : json.items())
      if (value.is_string()) out[key] = value.get<std::string>();
  } catch (const std::exception& e) {
    if (!std::exchange(reported_, true))
      engine::Log::Error("The local login in \"" + file_.string() + "\" is forgotten: " + e.what());
    out.clear();
  }
  return out;
}

// An empty string means that nothing is remembered, the same value that Set takes to erase a key.
std::string LocalLoginMemory::Get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto values = Read();
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

void LocalLoginMemory::Set(const std::string& key, const std::string& value) {
  if (file_.empty()) return;
  // Held over reading, changing and writing: the file carries both "userId" and "socialId", and
  // two overlapping writes could lose one of them. Over a damaged file, Read starts from an empty
  // map and the write replaces it.
  std::lock_guard lock(mutex_);
  auto values = Read();
  if (value.empty()) {
    values.erase(key);
  } else {
    values[key] = value;
  }
  try {
    engine::WriteFileAtomic(file_, nlohmann::json(values).dump(2) + "\n");
  } catch (const std::system_error& e) {
    engine::Log::Error(std::string("The local login is not remembered: ") + e.what());
  }
}

// --- sign-in ---

EmbeddedAuth::EmbeddedAuth(std::shared_ptr<const LocalSessions> sessions,
                           std::shared_ptr<local::LocalAccountFolder> folder, std::shared_ptr<LocalLoginMemory> memory)
    : sessions_(std::move(sessions)), memory_(std::move(memory)) {
  const std::string remembered = memory_ ? memory_->Get("userId") : std::string();
  // An empty id or a missing folder leaves nobody signed in. The folder is needed only here, so it
  // is not kept.
  if (remembered.empty() || !folder) return;
  try {
    // The remembered id counts only while its account still exists in the folder. The id token is
    // made anew and never stored in the file.
    if (folder->FindByUserId(remembered)) {
      user_ = auth::User{"", false, remembered};
      idToken_ = SecretToken();
    }
  } catch (const local::AccountFolderError& e) {
    engine::Log::Error(std::string("The local sign-in is not restored: ") + e.what());
  }
}

// Checks the credential on the worker in order: the right provider and kind first, then a session
// that knows the token. A refusal leaves an earlier user signed in.
void EmbeddedAuth::SignIn(auth::Credential credential, std::function<void(auth::SignInResult)> onWorker) {
  worker_.Post([this, credential = std::move(credential), onWorker = std::move(onWorker)] {
    auth::SignInResult result;
    if (credential.providerId != auth::kFacebookProviderId || credential.kind != auth::TokenKind::AccessToken) {
      result = Failed("the local sign-in takes the social network's access tokens only");
    } else if (auto account = sessions_ ? sessions_->Find(credential.token) : std::nullopt; !account) {
      result = Failed("the access token is not one of a login on this device");
    } else {
      // The lock covers this branch only, because CurrentUser, called after it, takes the same
      // mutex.
      std::lock_guard lock(mutex_);
      // A local account has no address, so there is none to verify.
      user_ = auth::User{"", false, account->userId};
      idToken_ = SecretToken();
      result = {auth::SignInResult::Status::Succeeded, {}};
    }
    if (result.succeeded() && memory_) memory_->Set("userId", CurrentUser()->userId);
    if (onWorker) onWorker(std::move(result));
  });
}

std::optional<auth::User> EmbeddedAuth::CurrentUser() const {
  std::lock_guard lock(mutex_);
  return user_;
}

std::string EmbeddedAuth::IdToken() const {
  std::lock_guard lock(mutex_);
  return idToken_;
}

void EmbeddedAuth::SignOut() {
  {
    // Released before the file is written, so CurrentUser and IdToken do not wait for the disk.
    std::lock_guard lock(mutex_);
    user_.reset();
    idToken_.clear();
  }
  // The empty value erases "userId" alone; the social login under "socialId" stays remembered.
  if (memory_) memory_->Set("userId", "");
}

// --- database ---

LocalDatabase::LocalDatabase(std::shared_ptr<local::LocalAccountFolder> folder,
                             std::shared_ptr<const auth::AuthService> auth)
    : folder_(std::move(folder)), auth_(std::move(auth)) {}

// Nothing to keep in step: each read goes straight to the folder.
void LocalDatabase::KeepSynced(const clouddb::Reference&, bool) {}

// Returns an empty string when the reference may be used, else the reason. With user "abc" signed
// in, users/abc passes, users/abc/name fails for its three keys and users/xyz is denied. It is
// called inside the worker's job, so what counts is who is signed in when the job runs, not when
// it was queued.
std::string LocalDatabase::Refusal(const clouddb::Reference& ref) const {
  const auto& keys = ref.keys();
  if (!ref.Valid()) return "not a database path: " + ref.Path();
  if (keys.size() != 2) return "the local database keeps whole records (a key and one child): " + ref.Path();
  const auto user = auth_ ? auth_->CurrentUser() : std::nullopt;
  if (keys[0] != "users" || !user || user->userId != keys[1]) return kPermissionDenied;
  return {};
}

// A refusal and a folder error both arrive as `ok` false with a text; nothing is written after a
// refusal.
void LocalDatabase::SetRawJson(const clouddb::Reference& ref, std::string json, SetCompletion onWorker) {
  worker_.Post([this, ref, json = std::move(json), onWorker = std::move(onWorker)] {
    bool ok = false;
    std::string error = Refusal(ref);
    if (error.empty()) {
      try {
        folder_->WriteRecord(ref.keys()[0], ref.keys()[1], json);
        ok = true;
      } catch (const local::AccountFolderError& e) {
        error = e.what();
      }
    }
    if (onWorker) onWorker(ok, std::move(error));
  });
}

void LocalDatabase::GetOnce(const clouddb::Reference& ref, GetCompletion onWorker) {
  worker_.Post([this, ref, onWorker = std::move(onWorker)] {
    clouddb::GetResult result;
    // Reading follows the same rule as writing, so a user cannot read another one's record either.
    if (std::string error = Refusal(ref); !error.empty()) {
      result = clouddb::GetResult::Failure(std::move(error));
    } else {
      try {
        result = clouddb::GetResult::Value(folder_->ReadRecord(ref.keys()[0], ref.keys()[1]));
      } catch (const local::AccountFolderError& e) {
        result = clouddb::GetResult::Failure(e.what());
      }
    }
    if (onWorker) onWorker(std::move(result));
  });
}

// --- social network ---

EmbeddedSocial::EmbeddedSocial(std::shared_ptr<local::LocalAccountFolder> folder,
                               std::shared_ptr<LocalSessions> sessions, std::shared_ptr<LocalLoginMemory> memory)
    : folder_(std::move(folder)), sessions_(std::move(sessions)), memory_(std::move(memory)) {
  // Uses the members, as the parameters have been moved from.
  const std::string remembered = memory_ ? memory_->Get("socialId") : std::string();
  if (remembered.empty() || !folder_ || !sessions_) return;
  try {
    // An account that has left the folder leaves token_ empty, so nobody is logged in.
    if (auto account = folder_->FindBySocialId(remembered))
      token_ = social::AccessToken{sessions_->Open(*account), account->socialId};
  } catch (const local::AccountFolderError& e) {
    engine::Log::Error(std::string("The local login is not restored: ") + e.what());
  }
}

void EmbeddedSocial::Init(std::function<void()> onInitComplete, std::function<void(bool)>) {
  initialized_ = true;
  // The dialogs never cover the game's window, so the game is never hidden.
  if (onInitComplete) DeliverOnMainThread(std::move(onInitComplete));
}

void EmbeddedSocial::LogInWithReadPermissions(std::vector<std::string>,
                                              std::function<void(social::LoginResult)> callback) {
  // The dialog may outlast this client, so its callback holds only a weak pointer and drops the
  // answer if the client is gone. This needs the client to be owned by a shared_ptr, as
  // InstallEmbeddedOnline makes it.
  std::weak_ptr<EmbeddedSocial> weak = weak_from_this();
  const bool shown = local::OpenAccountDialog(folder_, [weak, callback = std::move(callback)](
                                                           std::optional<local::LocalAccount> account) {
    auto self = weak.lock();
    if (!self) return;
    social::LoginResult result;
    // No account means the dialog was closed without a choice. That leaves an earlier token_ and
    // the remembered id as they were.
    if (account) {
      self->token_ = social::AccessToken{self->sessions_->Open(*account), account->socialId};
      if (self->memory_) self->memory_->Set("socialId", account->socialId);
      result.rawResult = R"({"logged_in":true})";
    } else {
      result.cancelled = true;
      result.rawResult = R"({"cancelled":true})";
    }
    if (callback) callback(std::move(result));
  });
  (void)shown;  // no window: no dialog and no answer, as with a dialog never closed
}

void EmbeddedSocial::ShareLink(std::string contentUrl, std::string, std::string, std::optional<std::string>,
                               std::function<void(social::ShareResult)> callback) {
  social::ShareResult result;
  if (contentUrl.empty()) {
    result.error = "nothing to share";
  } else {
    // Nothing is published; the counter only gives each share of this client an id of its own.
    result.postId = "local-" + std::to_string(++shares_);
    result.rawResult = R"({"posted":true})";
  }
  if (callback) DeliverOnMainThread([callback = std::move(callback), result = std::move(result)] { callback(result); });
}

void EmbeddedSocial::AppRequestFriendFinder(
    std::function<void(std::optional<social::FriendFinderResult>)> callback) {
  // Having no window is thrown to the caller, while having no login is reported through the
  // callback.
  if (!engine::World::CurrentOrNull()) throw social::SocialError("no window to open the friend finder in");
  social::FriendFinderResult result;
  if (!token_) {
    result.error = "nobody is logged in";
  } else {
    result.rawResult = R"({"did_complete":true})";
  }
  if (callback)
    DeliverOnMainThread([callback = std::move(callback), result = std::move(result)] { callback(result); });
}

EmbeddedOnline InstallEmbeddedOnline(const std::filesystem::path& accountsFolder,
                                     const std::filesystem::path& dataFolder) {
  EmbeddedOnline online;
  online.folder = std::make_shared<local::LocalAccountFolder>(accountsFolder);
  // One sessions object goes to both sign-in and social network: a token opened by one would be
  // unknown to the other if each had its own. The shared memory likewise puts both ids in one file
  // under one mutex.
  auto sessions = std::make_shared<LocalSessions>();
  // An empty data folder becomes an empty path, with which LocalLoginMemory reads and writes
  // nothing: logins then last for this run only.
  auto memory = std::make_shared<LocalLoginMemory>(dataFolder.empty() ? std::filesystem::path()
                                                                      : dataFolder / LocalLoginMemory::kFileName);
  online.auth = std::make_shared<EmbeddedAuth>(sessions, online.folder, memory);
  // Comes after the sign-in service, which it asks for the current user at every access.
  online.database = std::make_shared<LocalDatabase>(online.folder, online.auth);
  online.social = std::make_shared<EmbeddedSocial>(online.folder, sessions, memory);
  auth::SetAuth(online.auth);
  clouddb::SetDatabase(online.database);
  social::SetSocial(online.social);
  return online;
}

}  // namespace services
