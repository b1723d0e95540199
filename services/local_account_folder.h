#pragma once
// The folder that stands in for the social network's accounts and the cloud
// database on one machine with no network. Several data folders (standing
// for several devices) may share it, and several programs may use it at
// once:
//
//   accounts.json        the local accounts, in the order they were made
//   .lock                taken (flock) around every change of accounts.json
//   <top>/<key>.json     one record of the database: the value at <top>/<key>
//                        ("users/<user id>.json" holds a player's save)
//
// Every file is replaced whole (temporary file, flush, rename), so a reader
// sees the old content or the new one. A change of the account list reads,
// changes and writes it under the lock, so two programs adding accounts at
// once both find theirs. Nothing here keeps a secret: login sessions and
// their tokens live in memory only (services/embedded_online.h).
//
// Every operation may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace services::local {

// Whatever the folder's files hold that cannot be used (a damaged list or
// record, a file too large, a file that cannot be read or written), and a
// name or value refused before anything is written. The only error type of
// this folder's operations.
class AccountFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocalAccount {
  std::string name;      // as the player typed it
  std::string socialId;  // the social network's user id (decimal digits)
  std::string userId;    // the backend's user id; names the player's record
  bool operator==(const LocalAccount&) const = default;
};

// Why `key` cannot name a database child, or empty when it can: it must be
// non-empty, at most kMaxKeyBytes long, valid UTF-8, and hold none of
// '/', '.', '#', '$', '[', ']' and no control character.
std::string KeyProblem(std::string_view key);

// The name a player typed, trimmed of surrounding spaces; throws
// AccountFolderError when it is empty, longer than kMaxNameChars characters,
// not UTF-8 or holds a control character.
std::string CleanAccountName(std::string_view typed);

class LocalAccountFolder {
 public:
  static constexpr std::string_view kAccountsFile = "accounts.json";
  static constexpr std::string_view kLockFile = ".lock";
  static constexpr std::size_t kMaxKeyBytes = 768;
  // Keys longer than this cannot be file names here, though the database
  // itself would take them.
  static constexpr std::size_t kMaxFileKeyBytes = 200;
  static constexpr std::size_t kMaxNameChars = 24;
  static constexpr std::size_t kMaxRecordBytes = 8u << 20;
  static constexpr std::size_t kMaxAccountsBytes = 4u << 20;

  // The folder is created when first written.
  explicit LocalAccountFolder(std::filesystem::path folder);

  // $XDG_DATA_HOME/kelvash-accounts, or ~/.local/share/kelvash-accounts.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return folder_; }

  // From now on the ids of new accounts are drawn from `seed`, so a run
  // replays with the same ids (an id already in the list is still never
  // given twice); without it they come from the system's random source.
  void SeedIds(std::uint64_t seed);

  // --- accounts ---
  // Every account, oldest first; none when the list does not exist yet. An
  // entry that cannot be used (no name or ids, a user id that cannot name a
  // record) is left out with an error line, and kept in the file. Files are
  // read and written only inside the folder: a link that leads out of it is
  // an error.
  std::vector<LocalAccount> ListAccounts() const;
  // The account of that name (spaces trimmed; letters A-Z compared without
  // regard to case), made and added to the list when there is none. A list
  // whose text is damaged is moved aside ("accounts.json.damaged-...") before
  // a new one is written, so nothing it held is overwritten; one that cannot
  // be read at all (not a regular file, too large) is an error and stays.
  LocalAccount CreateOrFindAccount(std::string_view typedName);
  std::optional<LocalAccount> FindBySocialId(std::string_view socialId) const;
  std::optional<LocalAccount> FindByUserId(std::string_view userId) const;

  // --- records of the database ---
  // The JSON text stored at `top`/`key`; nothing when no value is stored.
  std::optional<std::string> ReadRecord(std::string_view top, std::string_view key) const;
  // Replaces the value at `top`/`key` by `json` (one JSON value); "null"
  // removes it, as the database does. Text that is not JSON writes nothing.
  void WriteRecord(std::string_view top, std::string_view key, std::string_view json);

 private:
  std::filesystem::path RecordPath(std::string_view top, std::string_view key) const;
  // Throws unless `file`, with every link followed, is inside the folder.
  void CheckInside(const std::filesystem::path& file) const;
  // The usable accounts of the list's text; entries that cannot be used are
  // reported (once each) and left out.
  std::vector<LocalAccount> Usable(const std::string& text, const std::filesystem::path& file) const;
  void Report(const std::vector<std::string>& lines) const;

  std::filesystem::path folder_;
  struct SeededIds;
  std::shared_ptr<SeededIds> seeded_;
  mutable std::mutex reportMutex_;
  mutable std::set<std::string> reported_;
};

}  // namespace services::local
