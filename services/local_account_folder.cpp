/*
 * Keeps a list of accounts and a set of JSON records as files under one folder, and reports
 * unusable files or refused values as AccountFolderError. Account lookups read and parse the list
 * afresh on each call, while adding an account holds a file lock from the read to the write.
 * Records go through RecordPath, which turns two checked keys into a path. Before the list or a
 * record is read or written, CheckInside follows links to see that the path stays in the folder.
 * Shared between threads are the set of lines already logged and the optional seeded generator,
 * each with its own mutex.
 */
#include "services/local_account_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <mutex>
#include <random>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/log.h"

namespace services::local {
namespace {

namespace fs = std::filesystem;

// Code points of `text`, or nullopt when it is not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes and the top bits of the code point. E2
    // 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // Keeps the loop below within the text: a lead byte at index 0 that needs 2 more bytes is
    // refused when the size is 2.
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by extra. C0 AF decodes to 0x2F, below
    // 0x80, so this overlong '/' is refused.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Covers 0x00 to 0x1F, DEL and the range 0x80 to 0x9F, so it must be given decoded code points:
// raw UTF-8 continuation bytes would match as well.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Bytes of multi-byte characters are left alone, so names that differ only in the case of an
// accented letter count as different.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// flock on the folder's lock file, held for the life of the object. Each
// holder opens the file afresh, so threads of one program exclude each other
// as well as other programs.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& file) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw AccountFolderError("cannot open the lock file " + Quoted(file) + ": " + std::strerror(errno));
    // Waits without a time limit; a signal that interrupts the wait only starts it again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved because close may change errno. The close is needed here since the destructor does
      // not run when a constructor throws.
      const int err = errno;
      ::close(fd_);
      throw AccountFolderError("cannot lock " + Quoted(file) + ": " + std::strerror(err));
    }
  }
  ~FolderLock() { ::close(fd_); }  // closing the last descriptor releases the lock
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

std::string ReadBounded(const fs::path& file, std::size_t maxBytes) {
  try {
    return engine::ReadRegularFile(file, maxBytes);
  } catch (const std::system_error& e) {
    throw AccountFolderError(e.what());
  }
}

// The AccountFolderError thrown inside the try is not a system_error, so it passes the handler
// unchanged.
void WriteWhole(const fs::path& file, std::string_view bytes) {
  try {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw AccountFolderError("cannot make the folder " + Quoted(file.parent_path()) + ": " + ec.message());
    engine::WriteFileAtomic(file, bytes);
  } catch (const std::system_error& e) {
    throw AccountFolderError(e.what());
  }
}

// Looks at the entry itself without following it, so a link whose target is gone still counts as
// existing and goes on to CheckInside instead of passing for a missing file.
bool Exists(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  return !ec && fs::exists(status);
}

// The account list in the file's text: the whole list as read (entries that
// cannot be used included, so a rewrite keeps them for whoever can mend
// them) and the accounts that can be used. Throws when the text is no list.
struct AccountList {
  // Starts as an object with an empty array, so a new account can be appended even when no file
  // was read.
  nlohmann::ordered_json json = {{"accounts", nlohmann::ordered_json::array()}};
  std::vector<LocalAccount> accounts;
  std::vector<std::string> skipped;  // why each entry left out was
};

AccountList ParseAccounts(const std::string& text, const fs::path& file) {
  const std::string damaged = "the account list " + Quoted(file) + " is damaged: ";
  AccountList list;
  // With exceptions turned off, bad text gives a discarded value, which is tested next.
  list.json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (list.json.is_discarded()) throw AccountFolderError(damaged + "not JSON");
  if (!list.json.is_object() || !list.json.contains("accounts") || !list.json["accounts"].is_array())
    throw AccountFolderError(damaged + "no \"accounts\" list");
  std::size_t index = 0;
  for (const auto& entry : list.json["accounts"]) {
    ++index;
    // Collects the reasons instead of logging them; callers pass them to Report. The index counts
    // from 1 and includes entries left out, so it matches the position in the file.
    auto skip = [&](const std::string& why) {
      list.skipped.push_back("account " + std::to_string(index) + " of " + Quoted(file) + " is left out: " + why);
    };
    if (!entry.is_object()) {
      skip("not an object");
      continue;
    }
    LocalAccount account;
    std::string missing;
    // Stops at the first field that is absent, not a string or empty. The partly filled account is
    // then discarded.
    for (auto [key, field] : {std::pair{"name", &account.name}, std::pair{"socialId", &account.socialId},
                              std::pair{"userId", &account.userId}}) {
      const auto it = entry.find(key);
      if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        missing = key;
        break;
      }
      *field = it->get<std::string>();
    }
    if (!missing.empty()) {
      skip("it has no " + missing);
      continue;
    }
    if (auto problem = KeyProblem(account.userId); !problem.empty()) {
      skip("its user id cannot name a record (" + problem + ")");
      continue;
    }
    list.accounts.push_back(std::move(account));
  }
  return list;
}

nlohmann::ordered_json AccountJson(const LocalAccount& a) {
  return nlohmann::ordered_json{{"name", a.name}, {"socialId", a.socialId}, {"userId", a.userId}};
}

// One generator per thread, so drawing from it needs no lock.
std::mt19937_64& SystemSeeded() {
  static thread_local std::mt19937_64 rng{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  return rng;
}

// The alphabet must not be empty, or size() - 1 would wrap around to a huge index.
std::string RandomText(std::mt19937_64& rng, std::string_view alphabet, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += alphabet[pick(rng)];
  return out;
}

}  // namespace

// Callers put the result in the middle of a sentence, so each reason is a noun phrase: "cannot
// name a record by " + "an empty key". Refusing '/' and '.' also means that a key can be neither a
// nested path nor "..", which RecordPath relies on.
std::string KeyProblem(std::string_view key) {
  if (key.empty()) return "an empty key";
  if (key.size() > LocalAccountFolder::kMaxKeyBytes) return "a key longer than 768 bytes";
  const auto points = DecodeUtf8(key);
  if (!points) return "a key that is not UTF-8";
  for (char32_t cp : *points) {
    if (IsControl(cp)) return "a key with a control character";
    switch (cp) {
      case '/': case '.': case '#': case '$': case '[': case ']':
        // The cast loses nothing, as the characters listed above are all ASCII.
        return std::string("a key with '") + static_cast<char>(cp) + "'";
      default: break;
    }
  }
  return {};
}

// Trims spaces and tabs at both ends and keeps those inside the name.
std::string CleanAccountName(std::string_view typed) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!typed.empty() && isSpace(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && isSpace(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) throw AccountFolderError("an account needs a name");
  const auto points = DecodeUtf8(typed);
  if (!points) throw AccountFolderError("a name must be UTF-8 text");
  // Counts code points, not bytes: 24 two-byte letters take 48 bytes and still pass.
  if (points->size() > LocalAccountFolder::kMaxNameChars)
    throw AccountFolderError("a name of at most " + std::to_string(LocalAccountFolder::kMaxNameChars) +
                             " characters");
  for (char32_t cp : *points)
    if (IsControl(cp)) throw AccountFolderError("a name cannot hold control characters");
  return std::string(typed);
}

// The mutex guards rng, whose state changes with each draw, when several threads create accounts
// from one seed.
struct LocalAccountFolder::SeededIds {
  std::mutex mutex;
  std::mt19937_64 rng;
};

// Puts a new generator in place, so seeding again with the same number starts the sequence over.
void LocalAccountFolder::SeedIds(std::uint64_t seed) {
  auto ids = std::make_shared<SeededIds>();
  ids->rng.seed(seed);
  seeded_ = std::move(ids);
}

LocalAccountFolder::LocalAccountFolder(fs::path folder) : folder_(std::move(folder)) {
  // Writers killed mid-write leave temporary files; they are never read.
  // Records are written in the folders of their top keys ("users/").
  engine::RemoveStaleTempFiles(folder_);
  std::error_code ec;
  // The error_code forms do not throw on a filesystem error: a folder that does not exist yet
  // gives no iterations, and a failed increment ends the loop.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so one entry whose type cannot be read does not stop the scan. Links are
    // skipped because is_directory follows them and the cleanup could reach outside the folder.
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) engine::RemoveStaleTempFiles(it->path());
  }
}

void LocalAccountFolder::CheckInside(const fs::path& file) const {
  // A link (of the file or of a folder on its way) may lead anywhere: the
  // file must be inside the folder once links are followed.
  std::error_code ec;
  // weakly_canonical resolves the part of a path that exists and keeps the rest, so this also
  // works for a file not made yet. The root is resolved too, or a folder reached through a link
  // would never match.
  const fs::path root = fs::weakly_canonical(folder_, ec);
  if (ec) throw AccountFolderError("cannot resolve the accounts folder " + Quoted(folder_) + ": " + ec.message());
  const fs::path resolved = fs::weakly_canonical(file, ec);
  if (ec) throw AccountFolderError("cannot resolve " + Quoted(file) + ": " + ec.message());
  // Compares whole components, not characters: "/data/acc2/x" is not inside "/data/acc", though
  // the text starts the same.
  auto r = root.begin();
  auto f = resolved.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == resolved.end() || *f != *r) throw AccountFolderError(Quoted(file) + " leads out of the accounts folder");
  // A path that resolves to the folder itself is refused as well; at least one component must
  // follow the root.
  if (f == resolved.end()) throw AccountFolderError(Quoted(file) + " leads out of the accounts folder");
}

std::vector<LocalAccount> LocalAccountFolder::Usable(const std::string& text, const fs::path& file) const {
  auto list = ParseAccounts(text, file);
  Report(list.skipped);
  // The move is written out because a member of a local variable would otherwise be copied.
  return std::move(list.accounts);
}

// Remembers lines for the life of this object, so reading the list repeatedly does not fill the
// log. A line holds the entry's position and reason; if either changes, it is logged again.
void LocalAccountFolder::Report(const std::vector<std::string>& lines) const {
  std::lock_guard lock(reportMutex_);
  for (const auto& line : lines)
    if (reported_.insert(line).second) engine::Log::Error("Local accounts: " + line);
}

// A relative XDG_DATA_HOME is ignored. With HOME unset or empty the path starts at ".", the
// working directory.
fs::path LocalAccountFolder::DefaultPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "kelvash-accounts";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local" / "share" / "kelvash-accounts";
}

// Takes no lock, since the list is replaced whole. A damaged list throws here and stays where it
// is; only CreateOrFindAccount moves it aside.
std::vector<LocalAccount> LocalAccountFolder::ListAccounts() const {
  const fs::path file = folder_ / kAccountsFile;
  if (!Exists(file)) return {};
  CheckInside(file);
  return Usable(ReadBounded(file, kMaxAccountsBytes), file);
}

// Reads the file on each call, so accounts added by other programs are found. If two entries share
// an id, the earlier one is returned.
std::optional<LocalAccount> LocalAccountFolder::FindBySocialId(std::string_view socialId) const {
  for (auto& account : ListAccounts())
    if (account.socialId == socialId) return account;
  return std::nullopt;
}

std::optional<LocalAccount> LocalAccountFolder::FindByUserId(std::string_view userId) const {
  for (auto& account : ListAccounts())
    if (account.userId == userId) return account;
  return std::nullopt;
}

LocalAccount LocalAccountFolder::CreateOrFindAccount(std::string_view typedName) {
  // Comes first, so a refused name throws before the folder or the lock file is made.
  const std::string name = CleanAccountName(typedName);
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) throw AccountFolderError("cannot make the folder " + Quoted(folder_) + ": " + ec.message());

  // Checked before opening, because O_CREAT follows a link and could create a file elsewhere. The
  // folder must exist by now, as open does not make it.
  CheckInside(folder_ / kLockFile);
  // Held until the function returns, so no other caller can add the same name or id between the
  // read and the write.
  FolderLock lock(folder_ / kLockFile);
  const fs::path file = folder_ / kAccountsFile;
  AccountList list;
  if (Exists(file)) {
    // A list that cannot be read now (not a file, too large, a disk error,
    // a link out of the folder) may read next time: nothing is changed then.
    CheckInside(file);
    const std::string text = ReadBounded(file, kMaxAccountsBytes);
    try {
      // When this throws, list keeps its initial empty array, and the code below goes on with
      // that.
      list = ParseAccounts(text, file);
      Report(list.skipped);
    } catch (const AccountFolderError&) {
      // Kept for whoever can mend it; a fresh list starts beside it.
      const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
      const fs::path aside = file.string() + ".damaged-" + std::to_string(stamp) + "-" + std::to_string(::getpid());
      // If the rename fails, the call stops here, since going on would overwrite the damaged list.
      // Seconds and process id in the new name keep earlier copies apart.
      fs::rename(file, aside, ec);
      if (ec) throw AccountFolderError("cannot move the damaged account list aside: " + ec.message());
    }
  }
  const auto& accounts = list.accounts;
  // Typing "ANNA" finds a stored "Anna" and returns it with the stored spelling, without writing
  // the file.
  const std::string wanted = AsciiLower(name);
  for (const auto& a : accounts)
    if (AsciiLower(a.name) == wanted) return a;

  LocalAccount made{name, {}, {}};
  auto taken = [&](auto member, const std::string& value) {
    for (const auto& a : accounts)
      if (a.*member == value) return true;
    return false;
  };
  // Declared outside the if so that it stays locked while rng is used below. It remains empty for
  // the thread's own generator, which needs no mutex.
  std::unique_lock<std::mutex> seededLock;
  if (seeded_) seededLock = std::unique_lock(seeded_->mutex);
  auto& rng = seeded_ ? seeded_->rng : SystemSeeded();
  // The user id is drawn before the social id, and a clash uses up further draws. Changing the
  // order, alphabets or lengths changes the ids a given seed produces.
  do {
    made.userId = RandomText(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 28);
  } while (taken(&LocalAccount::userId, made.userId));
  do {
    // The first digit is never 0, so the id has 16 digits (1 + 15) and keeps them if it is read as
    // a number.
    made.socialId = RandomText(rng, "123456789", 1) + RandomText(rng, "0123456789", 15);
  } while (taken(&LocalAccount::socialId, made.socialId));
  // Appends to the JSON as read, not to a list rebuilt from the usable accounts, which would lose
  // the entries left out.
  list.json["accounts"].push_back(AccountJson(made));
  WriteWhole(file, list.json.dump(2) + "\n");
  return made;
}

fs::path LocalAccountFolder::RecordPath(std::string_view top, std::string_view key) const {
  for (std::string_view part : {top, key}) {
    if (auto problem = KeyProblem(part); !problem.empty())
      throw AccountFolderError("cannot name a record by " + problem);
    // KeyProblem allows up to 768 bytes, but the key becomes a file name: 200 plus ".json" makes
    // 205, under the 255 bytes common Linux filesystems allow.
    if (part.size() > kMaxFileKeyBytes)
      throw AccountFolderError("a key longer than " + std::to_string(kMaxFileKeyBytes) +
                               " bytes cannot name a record here");
  }
  // Records lie one level below the folder, so none can take the place of accounts.json or the
  // lock file.
  const fs::path file = folder_ / std::string(top) / (std::string(key) + ".json");
  CheckInside(file);
  return file;
}

std::optional<std::string> LocalAccountFolder::ReadRecord(std::string_view top, std::string_view key) const {
  const fs::path file = RecordPath(top, key);
  if (!Exists(file)) return std::nullopt;
  std::string text = ReadBounded(file, kMaxRecordBytes);
  // Checks the syntax without building a value; the text is returned exactly as stored. A missing
  // record gives nullopt, a damaged one throws.
  if (!nlohmann::json::accept(text)) throw AccountFolderError("the record " + Quoted(file) + " is damaged: not JSON");
  return text;
}

// Takes no folder lock: when two writers store the same key, the later replacement stands.
void LocalAccountFolder::WriteRecord(std::string_view top, std::string_view key, std::string_view json) {
  const fs::path file = RecordPath(top, key);
  if (json.size() > kMaxRecordBytes)
    throw AccountFolderError("a value larger than " + std::to_string(kMaxRecordBytes) + " bytes");
  const auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) throw AccountFolderError("the value to store is not JSON");
  // Tests the parsed value, so "null" with spaces around it also removes the record. Removing one
  // that does not exist is no error.
  if (value.is_null()) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) throw AccountFolderError("cannot remove " + Quoted(file) + ": " + ec.message());
    return;
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  CheckInside(file);  // again, now that its folder is there
  // Stores the caller's bytes, not the parsed value, so spacing and key order are kept.
  WriteWhole(file, json);
}

}  // namespace services::local
