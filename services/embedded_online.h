#pragma once
// The online services on one machine with no network: the social network's
// login is a dialog that picks or makes a local account, the backend's
// sign-in takes that login, and the cloud database is a folder of JSON files
// (services/local_account_folder.h). Several data folders (devices) that
// share the folder share the accounts and the records, so a second device
// restores what the first uploaded.
//
// Like the real services, sign-in and database calls complete on a worker
// thread of their service; the social SDK answers on the main thread.
//
// Tokens: a login hands out a fresh random access token, and a sign-in a
// fresh ID token. Both live in this process's memory only; nothing writes
// them anywhere.
//
// Like the real SDKs, a device stays logged in and signed in between runs:
// its data folder keeps "local_login.json" with the ids of the account it
// last logged in with (no token), and the next run starts with a fresh
// login of that account, as long as the account is still listed.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/auth.h"
#include "services/cloud_database.h"
#include "services/local_account_folder.h"
#include "services/social.h"
#include "services/internal/task_worker.h"

namespace services {

// The logins of the on-device social network: access token to account.
class LocalSessions {
 public:
  // A new access token for `account`. Any thread.
  std::string Open(const local::LocalAccount& account);
  std::optional<local::LocalAccount> Find(const std::string& accessToken) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, local::LocalAccount> byToken_;
};

// The ids this device remembers of its login between runs. An empty file
// path remembers nothing. A file that cannot be read remembers nothing and
// a failed write is an error line: the login of this run goes on.
class LocalLoginMemory {
 public:
  static constexpr std::string_view kFileName = "local_login.json";
  static constexpr std::size_t kMaxBytes = 64 * 1024;

  explicit LocalLoginMemory(std::filesystem::path file = {});
  // "socialId" (the social login) or "userId" (the backend sign-in); empty
  // when not remembered. Any thread.
  std::string Get(const std::string& key) const;
  // An empty value forgets. Any thread.
  void Set(const std::string& key, const std::string& value);

 private:
  std::map<std::string, std::string> Read() const;  // under mutex_
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable bool reported_ = false;  // one error line for a damaged file
};

class EmbeddedAuth final : public auth::AuthService {
 public:
  // Signed in from the start when `memory` remembers a user id still listed
  // in `folder`.
  EmbeddedAuth(std::shared_ptr<const LocalSessions> sessions, std::shared_ptr<local::LocalAccountFolder> folder = {},
               std::shared_ptr<LocalLoginMemory> memory = {});

  // Succeeds for the access token of a login of this process's social
  // network; fails for any other token or provider.
  void SignIn(auth::Credential credential, std::function<void(auth::SignInResult)> onWorker) override;
  std::optional<auth::User> CurrentUser() const override;
  std::string IdToken() const override;
  void SignOut() override;

  // Blocks until every sign-in asked so far has completed. Not from its worker.
  void WaitIdle() { worker_.WaitIdle(); }

 private:
  std::shared_ptr<const LocalSessions> sessions_;
  std::shared_ptr<LocalLoginMemory> memory_;
  mutable std::mutex mutex_;
  std::optional<auth::User> user_;
  std::string idToken_;
  TaskWorker worker_{"embedded sign-in"};  // last: joined before the rest goes
};

// The database over the shared folder. It keeps whole records: a path is a
// top-level key and one child ("users" / user id), stored in one file. The
// backend's rule for players' records holds here too: "users" / id is read
// and written only while the user of that id is signed in, else the call
// fails with "Permission denied"; so is every other path.
class LocalDatabase final : public clouddb::DatabaseService {
 public:
  static constexpr const char* kPermissionDenied = "Permission denied";

  LocalDatabase(std::shared_ptr<local::LocalAccountFolder> folder, std::shared_ptr<const auth::AuthService> auth);

  // The files are the local copy; there is nothing more to keep.
  void KeepSynced(const clouddb::Reference& ref, bool keep) override;
  void SetRawJson(const clouddb::Reference& ref, std::string json, SetCompletion onWorker) override;
  void GetOnce(const clouddb::Reference& ref, GetCompletion onWorker) override;

  void WaitIdle() { worker_.WaitIdle(); }

 private:
  // Why the signed-in user may not use `ref`, or empty.
  std::string Refusal(const clouddb::Reference& ref) const;

  std::shared_ptr<local::LocalAccountFolder> folder_;
  std::shared_ptr<const auth::AuthService> auth_;
  TaskWorker worker_{"local database"};  // last: joined before the rest goes
};

// The social network's SDK on the desktop. Init succeeds on the next frame;
// a login opens the account dialog (services/account_dialog.h) and answers
// when the player has chosen; a cancelled login keeps the account logged in
// before, if any. Share and the friend finder answer on the next frame
// without a dialog: a share is posted, the friend finder completes (with an
// error while nobody is logged in). Main thread only. Made with
// std::make_shared: a dialog still open when the SDK goes answers nobody.
class EmbeddedSocial final : public social::SocialSdk, public std::enable_shared_from_this<EmbeddedSocial> {
 public:
  // Logged in from the start when `memory` remembers a social id still
  // listed in `folder`.
  EmbeddedSocial(std::shared_ptr<local::LocalAccountFolder> folder, std::shared_ptr<LocalSessions> sessions,
                 std::shared_ptr<LocalLoginMemory> memory = {});

  bool IsInitialized() const override { return initialized_; }
  void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
  void ActivateApp() override { ++activations_; }
  void LogInWithReadPermissions(std::vector<std::string> permissions,
                                std::function<void(social::LoginResult)> callback) override;
  bool IsLoggedIn() const override { return token_.has_value(); }
  std::optional<social::AccessToken> CurrentAccessToken() const override { return token_; }
  void ShareLink(std::string contentUrl, std::string title, std::string description,
                 std::optional<std::string> photoUrl, std::function<void(social::ShareResult)> callback) override;
  // Throws social::SocialError when there is no window (no current world).
  void AppRequestFriendFinder(std::function<void(std::optional<social::FriendFinderResult>)> callback) override;

  int activations() const { return activations_; }

 private:
  std::shared_ptr<local::LocalAccountFolder> folder_;
  std::shared_ptr<LocalSessions> sessions_;
  std::shared_ptr<LocalLoginMemory> memory_;
  bool initialized_ = false;
  int activations_ = 0;
  int shares_ = 0;
  std::optional<social::AccessToken> token_;
};

struct EmbeddedOnline {
  std::shared_ptr<local::LocalAccountFolder> folder;
  std::shared_ptr<EmbeddedAuth> auth;
  std::shared_ptr<LocalDatabase> database;
  std::shared_ptr<EmbeddedSocial> social;
};

// Makes the three over `accountsFolder` (see LocalAccountFolder::DefaultPath),
// remembering this device's login in `dataFolder` (empty: not between runs),
// and installs them as the process-wide authentication, database and social
// SDK. Call before the first scene.
EmbeddedOnline InstallEmbeddedOnline(const std::filesystem::path& accountsFolder,
                                     const std::filesystem::path& dataFolder = {});

}  // namespace services
