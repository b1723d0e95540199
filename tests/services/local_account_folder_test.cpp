// The shared folder of local accounts and database records, on real files:
// names and keys it takes, damaged files, and programs writing at once.
#include "services/local_account_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using services::local::AccountFolderError;
using services::local::LocalAccount;
using services::local::LocalAccountFolder;

// KeyProblem answers with a text that is empty for a usable key, so the table only says which keys
// pass, not how a refusal is worded.
TEST(LocalAccountKeys, TheDatabaseRuleForKeys) {
  struct Case {
    std::string key;
    bool ok;
  };
  // The limit is 768 bytes. The key with a NUL inside is built with its length, 3, because a plain
  // literal would end at the NUL and test the good key "a".
  const std::vector<Case> cases = {
      {"Xb3kP0q9zLm2", true},
      {"Zoë-07_x y", true},
      {std::string(768, 'k'), true},
      {"", false},
      {std::string(769, 'k'), false},
      {"a/b", false},
      {"..", false},
      {"a.json", false},
      {"a#b", false},
      {"a$b", false},
      {"a[0]", false},
      {"a]", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xc2\x85", false},      // C1 control (NEL)
      {"\xff", false},           // not UTF-8
      {"\xc0\xaf", false},       // overlong '/'
      {"\xe2\x82", false},       // cut short
      {"\xed\xa0\x80", false},   // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(services::local::KeyProblem(c.key).empty(), c.ok) << c.key;
}

// CleanAccountName either returns the trimmed name or throws. An empty string can therefore mark
// the refused rows, since a name that trims to nothing is itself refused.
TEST(LocalAccountNames, TypedNamesAreTrimmedAndChecked) {
  struct Case {
    std::string typed;
    std::string clean;  // empty: refused
  };
  // Blanks go from both ends but stay inside, as in "Ann Lee". 24 letters pass and 25 do not; a
  // name that is too long is refused, not cut.
  const std::vector<Case> cases = {
      {"Ann", "Ann"},
      {"  Ann Lee \t", "Ann Lee"},
      {"Zoë", "Zoë"},
      {"Жанна", "Жанна"},
      {std::string(24, 'a'), std::string(24, 'a')},
      {"", ""},
      {"   ", ""},
      {std::string(25, 'a'), ""},
      {"a\nb", ""},
      {"a\x1b[31m", ""},
      {"\xff\xfe", ""},
  };
  for (const auto& c : cases) {
    if (c.clean.empty()) {
      EXPECT_THROW(services::local::CleanAccountName(c.typed), AccountFolderError) << c.typed;
    } else {
      EXPECT_EQ(services::local::CleanAccountName(c.typed), c.clean);
    }
  }
}

// Members are built in the order written: the folder needs the shared path, and that needs the
// temporary directory. Keep this order. Each test gets its own set, and the shared folder does not
// exist until something writes to it.
class LocalAccountFolderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path shared = dir / "accounts";
  LocalAccountFolder folder{shared};
};

// Finding and creating go through one call, so the test compares whole accounts, not just names,
// to show that the second call made nothing new.
TEST_F(LocalAccountFolderTest, AccountsAreMadeOnceByNameAndSeenByEveryDevice) {
  EXPECT_TRUE(folder.ListAccounts().empty());
  EXPECT_FALSE(fs::exists(shared)) << "listing writes nothing";

  const LocalAccount ann = folder.CreateOrFindAccount("Ann");
  EXPECT_EQ(ann.name, "Ann");
  EXPECT_EQ(ann.userId.size(), 28u);
  EXPECT_EQ(services::local::KeyProblem(ann.userId), "");
  EXPECT_EQ(ann.socialId.size(), 16u);
  EXPECT_TRUE(std::all_of(ann.socialId.begin(), ann.socialId.end(), [](char c) { return c >= '0' && c <= '9'; }));
  // With no leading zero, the social id keeps its 16 digits even when it is read as a number.
  EXPECT_NE(ann.socialId.front(), '0');

  // Blanks at the ends and letter case are ignored in the search, but the account keeps the
  // spelling it was made with: the result equals ann, whose name is "Ann".
  EXPECT_EQ(folder.CreateOrFindAccount("  aNN "), ann) << "the same name finds the same account";
  const LocalAccount bob = folder.CreateOrFindAccount("Bob");
  EXPECT_NE(bob.userId, ann.userId);
  EXPECT_NE(bob.socialId, ann.socialId);

  // Another data folder on this machine opens the same shared folder.
  LocalAccountFolder other(shared);
  EXPECT_EQ(other.ListAccounts(), (std::vector<LocalAccount>{ann, bob}));
  EXPECT_EQ(other.FindBySocialId(bob.socialId), bob);
  EXPECT_EQ(other.FindBySocialId("1"), std::nullopt);
  // The name is checked before anything is stored, so the list still holds two accounts
  // afterwards.
  EXPECT_THROW(other.CreateOrFindAccount(" "), AccountFolderError);
  EXPECT_EQ(other.ListAccounts().size(), 2u);
}

// A seeded folder replays its ids, and still never gives one twice: a second
// program with the same seed over the same folder draws the first one's ids
// again and passes over them.
TEST_F(LocalAccountFolderTest, SeededIdsReplayAndAreNeverGivenTwice) {
  // A separate, empty folder, so no id is taken there and both folders give the first ids of seed
  // 7.
  LocalAccountFolder replay(dir / "replay");
  folder.SeedIds(7);
  replay.SeedIds(7);
  const LocalAccount ann = folder.CreateOrFindAccount("Ann");
  EXPECT_EQ(replay.CreateOrFindAccount("Ann"), ann) << "the same seed, the same ids";
  EXPECT_EQ(services::local::KeyProblem(ann.userId), "");

  // Ann's ids are already in this folder, so Bob cannot get the first ones the seed gives.
  LocalAccountFolder again(shared);
  again.SeedIds(7);
  const LocalAccount bob = again.CreateOrFindAccount("Bob");
  EXPECT_NE(bob.userId, ann.userId);
  EXPECT_NE(bob.socialId, ann.socialId);

  // Shows that the seed really decides the ids; fixed ids would pass the check on the replay
  // above.
  LocalAccountFolder otherSeed(dir / "other");
  otherSeed.SeedIds(8);
  EXPECT_NE(otherSeed.CreateOrFindAccount("Ann").userId, ann.userId);
}

// Reading and creating treat damage differently: the reads throw and leave the file alone, while
// CreateOrFindAccount renames it and starts a new list. The order matters, as the reads would
// succeed once the new list is there.
TEST_F(LocalAccountFolderTest, ADamagedAccountListIsAnErrorAndIsKeptAsideBeforeANewOne) {
  const std::vector<std::string> damaged = {
      "",
      "{\"accounts\":[",
      "[]",
      "{\"accounts\":{}}",
  };
  for (const auto& bytes : damaged) {
    SCOPED_TRACE(bytes);
    // The same folder object stays in use while its files are replaced underneath, so it has to go
    // by what is on disk and not by an earlier read.
    fs::remove_all(shared);
    fs::create_directories(shared);
    test::WriteBytes(shared / "accounts.json", bytes);
    EXPECT_THROW(folder.ListAccounts(), AccountFolderError);
    EXPECT_THROW(folder.FindBySocialId("1"), AccountFolderError);

    const LocalAccount made = folder.CreateOrFindAccount("Cleo");
    EXPECT_EQ(folder.ListAccounts(), std::vector<LocalAccount>{made});
    std::vector<std::string> aside;
    // The name after the prefix may vary, so only its start is compared. There must be one such
    // file, with the damaged bytes unchanged, so that nothing is lost to the new list.
    for (const auto& name : test::ListNames(shared))
      if (name.rfind("accounts.json.damaged-", 0) == 0) aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::ReadBytes(shared / aside[0]), bytes);
  }
}

// One entry that cannot be used costs that entry alone: the others stay
// reachable, a new account is added beside them, and the entry stays in the
// file for whoever can mend it.
TEST_F(LocalAccountFolderTest, AnEntryThatCannotBeUsedIsLeftOutAndTheOthersStay) {
  // Each row breaks one thing. The ids with ".." or a slash matter most, because a user id also
  // serves as the key, and so the file name, of a record.
  const std::vector<std::pair<const char*, nlohmann::json>> bad = {
      {"not an object", 7},
      {"no user id", {{"name", "A"}, {"socialId", "11"}}},
      {"a user id with ..", {{"name", "A"}, {"socialId", "11"}, {"userId", "../x"}}},
      {"a user id with a slash", {{"name", "A"}, {"socialId", "11"}, {"userId", "a/b"}}},
      {"a user id with a control character", {{"name", "A"}, {"socialId", "11"}, {"userId", "u\x01v"}}},
      {"a social id that is a number", {{"name", "A"}, {"socialId", 2}, {"userId", "u"}}},
  };
  const LocalAccount ann{"Ann", "1001", "uid-ann"}, bob{"Bob", "1002", "uid-bob"};
  auto entry = [](const LocalAccount& a) {
    return nlohmann::json{{"name", a.name}, {"socialId", a.socialId}, {"userId", a.userId}};
  };
  for (const auto& [what, value] : bad) {
    SCOPED_TRACE(what);
    fs::remove_all(shared);
    fs::create_directories(shared);
    // Made anew for each row, so the count of errors below starts from zero.
    engine::LogCapture log;
    // The bad entry stands between two good ones, which shows that reading goes on after it. The
    // inner braces become a JSON array because its items are not all pairs that start with a
    // string.
    const nlohmann::json list = {{"accounts", {entry(ann), value, entry(bob)}}};
    test::WriteBytes(shared / "accounts.json", list.dump());
    EXPECT_EQ(folder.ListAccounts(), (std::vector<LocalAccount>{ann, bob}));
    EXPECT_EQ(folder.FindByUserId("uid-bob"), bob);
    EXPECT_EQ(folder.FindBySocialId("1001"), ann);
    const LocalAccount made = folder.CreateOrFindAccount("Cleo");
    EXPECT_EQ(folder.ListAccounts(), (std::vector<LocalAccount>{ann, bob, made}));
    // The search by name also has to get past the bad entry, and it ignores case here too.
    EXPECT_EQ(folder.CreateOrFindAccount("bob"), bob);
    auto written = nlohmann::json::parse(test::ReadBytes(shared / "accounts.json"));
    // Ann, the bad entry, Bob and Cleo: the rewritten list carries over what it could not use, in
    // its old place.
    ASSERT_EQ(written["accounts"].size(), 4u);
    EXPECT_EQ(written["accounts"][1], value) << "kept as it was";
    for (const auto& name : test::ListNames(shared)) EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
    auto errors = log.Texts(engine::LogLevel::Error);
    // The calls above go to the list several times, yet the same entry is reported once.
    ASSERT_EQ(errors.size(), 1u) << "one line for the entry, however often the list is read";
    // Entries are counted from one in the message, so index 1 is "account 2".
    EXPECT_NE(errors[0].find("account 2 of"), std::string::npos) << errors[0];
  }
}

// A link in the folder (the records' folder, the list or a record) that
// leads out of it is refused: nothing is read from or written to outside.
TEST_F(LocalAccountFolderTest, LinksThatLeadOutOfTheFolderAreRefused) {
  // Beside the shared folder and not in it, though both lie in the same temporary directory.
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  test::WriteBytes(outside / "u1.json", R"({"coins":1})");
  test::WriteBytes(outside / "list.json", R"({"accounts":[{"name":"A","socialId":"1","userId":"u1"}]})");
  fs::create_directories(shared);

  // First the whole records' folder is a link. Write and read must both throw, and u2.json must
  // not appear at the far end.
  fs::create_directory_symlink(outside, shared / "users");
  EXPECT_THROW(folder.WriteRecord("users", "u2", R"({"coins":2})"), AccountFolderError);
  EXPECT_THROW(folder.ReadRecord("users", "u1"), AccountFolderError);
  EXPECT_FALSE(fs::exists(outside / "u2.json"));
  fs::remove(shared / "users");

  fs::create_directories(shared / "users");
  // Now the folder is real and only the record is a link, so checking the folder alone would not
  // be enough.
  fs::create_symlink(outside / "u1.json", shared / "users" / "u1.json");
  EXPECT_THROW(folder.ReadRecord("users", "u1"), AccountFolderError);

  fs::create_symlink(outside / "list.json", shared / "accounts.json");
  EXPECT_THROW(folder.ListAccounts(), AccountFolderError);
  // Unlike a damaged list, a link that leads out is not set aside and replaced: creating fails,
  // and the list outside keeps its bytes.
  EXPECT_THROW(folder.CreateOrFindAccount("Cleo"), AccountFolderError);
  EXPECT_EQ(test::ReadBytes(outside / "list.json"), R"({"accounts":[{"name":"A","socialId":"1","userId":"u1"}]})");
  EXPECT_EQ(test::ListNames(outside), (std::vector<std::string>{"list.json", "u1.json"}));

  // A link that stays inside is a path like any other.
  fs::remove(shared / "accounts.json");
  fs::create_directories(shared / "real");
  // Removing a link leaves its target alone. The record has to go first, because fs::remove takes
  // a directory only when it is empty.
  fs::remove(shared / "users" / "u1.json");
  fs::remove(shared / "users");
  fs::create_directory_symlink(shared / "real", shared / "users");
  folder.WriteRecord("users", "u3", R"({"coins":3})");
  EXPECT_EQ(folder.ReadRecord("users", "u3"), R"({"coins":3})");
}

// Writers killed mid-write leave temporary files beside the records too: the
// folder clears them when it opens.
TEST_F(LocalAccountFolderTest, TempFilesOfEndedWritersGoFromTheRecordsFolderToo) {
  // The child ends at once and is then waited for, which gives a process id that was real but no
  // longer has a process. Without the wait it would remain as a zombie and still count as
  // existing.
  const pid_t ended = ::fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  fs::create_directories(shared / "users");
  // The writer's process id is part of the name, which lets the folder tell leftovers from files
  // still being written.
  const std::string stale = ".tmp-" + std::to_string(ended) + "-1-0";
  test::WriteBytes(shared / ("accounts.json" + stale), "x");
  test::WriteBytes(shared / "users" / ("u1.json" + stale), "x");
  test::WriteBytes(shared / "users" / "u1.json", "{}");
  // The fixture's own folder was opened before these files existed, so a new one is opened to do
  // the clearing. The finished record u1.json has to survive it.
  LocalAccountFolder opened(shared);
  EXPECT_EQ(test::ListNames(shared), (std::vector<std::string>{"users"}));
  EXPECT_EQ(test::ListNames(shared / "users"), std::vector<std::string>{"u1.json"});
}

// Here the list is not damaged text but something that cannot be read as a list at all.
// CreateOrFindAccount must then fail too, and not move it aside as it does with bad JSON.
TEST_F(LocalAccountFolderTest, AnAccountListThatCannotBeReadIsAnErrorAndStaysAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // Opening a FIFO to read normally waits for a writer, so a plain open would hang the test. The
  // large file is one byte over the limit. ASSERT_EQ may stand in the lambda because it returns
  // void; a failure leaves only the lambda.
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"too large", [](const fs::path& p) { test::WriteBytes(p, std::string(LocalAccountFolder::kMaxAccountsBytes + 1, ' ')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared);
    fs::create_directories(shared);
    c.make(shared / "accounts.json");
    const auto before = test::ListNames(shared);
    EXPECT_THROW(folder.ListAccounts(), AccountFolderError);
    EXPECT_THROW(folder.CreateOrFindAccount("Cleo"), AccountFolderError);
    auto after = test::ListNames(shared);
    // The lock file may appear when creating is tried and is not part of the folder's content, so
    // it is left out of the comparison.
    after.erase(std::remove(after.begin(), after.end(), ".lock"), after.end());
    EXPECT_EQ(after, before) << "nothing moved, nothing written";
  }
}

TEST_F(LocalAccountFolderTest, RecordsAreWholeJsonValuesOneFilePerKey) {
  // Neither the record nor the shared folder exists yet: a missing record is an empty result, not
  // an error.
  EXPECT_EQ(folder.ReadRecord("users", "u1"), std::nullopt);
  folder.WriteRecord("users", "u1", R"({"coins":700})");
  folder.WriteRecord("users", "u2", R"({"coins":5})");
  EXPECT_EQ(folder.ReadRecord("users", "u1"), R"({"coins":700})");
  EXPECT_EQ(test::ReadBytes(shared / "users" / "u1.json"), R"({"coins":700})");
  folder.WriteRecord("users", "u1", R"({"coins":701})");
  // A second folder object reads the new value, so it was written to disk and not just kept in
  // memory.
  EXPECT_EQ(LocalAccountFolder(shared).ReadRecord("users", "u1"), R"({"coins":701})");

  // Text that is not JSON is refused and changes nothing.
  EXPECT_THROW(folder.WriteRecord("users", "u1", "{\"coins\":"), AccountFolderError);
  // Empty text is not a JSON value either. Removing a record takes an explicit null.
  EXPECT_THROW(folder.WriteRecord("users", "u1", ""), AccountFolderError);
  EXPECT_EQ(folder.ReadRecord("users", "u1"), R"({"coins":701})");

  // null removes the value, as in the database.
  folder.WriteRecord("users", "u1", "null");
  EXPECT_EQ(folder.ReadRecord("users", "u1"), std::nullopt);
  EXPECT_EQ(folder.ReadRecord("users", "u2"), R"({"coins":5})");
  // The file itself is gone, so no record holding "null" is left behind.
  EXPECT_EQ(test::ListNames(shared / "users"), std::vector<std::string>{"u2.json"});
}

TEST_F(LocalAccountFolderTest, KeysThatCannotNameARecordReachNoFile) {
  fs::create_directories(shared);
  // A record's key is held to a shorter length than KeyProblem allows: 201 bytes are refused here,
  // though 768 pass there. The first part of the pair is checked as well as the second.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"users", "../escape"}, {"users", "a/b"},      {"..", "x"},
      {"users", ""},          {"", "x"},             {"users", std::string(201, 'k')},
      {"users", "a\nb"},      {"users", "/etc/passwd"},
  };
  for (const auto& [top, key] : cases) {
    SCOPED_TRACE(top + "/" + key);
    EXPECT_THROW(folder.WriteRecord(top, key, "{}"), AccountFolderError);
    EXPECT_THROW(folder.ReadRecord(top, key), AccountFolderError);
  }
  // Not even a lock file or a "users" folder was made, so the names are refused before the disk is
  // touched.
  EXPECT_TRUE(test::ListNames(shared).empty());
  // Joined as a plain path, ".." and "x" would land here, next to the shared folder.
  EXPECT_TRUE(test::ListNames(dir.path()) == std::vector<std::string>{"accounts"});
}

TEST_F(LocalAccountFolderTest, ADamagedRecordReadsAsAnErrorNeverACrash) {
  fs::create_directories(shared / "users");
  // The binary row gives its length because it starts with a NUL. The row of 100000 open brackets
  // is about depth: a parser that calls itself for each level could run out of stack.
  const std::vector<std::string> damaged = {
      "", "{\"coins\":", std::string("\x00\x01\xff\xfe", 4), "{\"a\":1} trailing", std::string(100000, '['),
  };
  for (const auto& bytes : damaged) {
    test::WriteBytes(shared / "users" / "u.json", bytes);
    EXPECT_THROW(folder.ReadRecord("users", "u"), AccountFolderError) << bytes.substr(0, 20);
  }
  // Too large, a folder and a FIFO where a record should be.
  test::WriteBytes(shared / "users" / "big.json", std::string(LocalAccountFolder::kMaxRecordBytes + 1, ' '));
  EXPECT_THROW(folder.ReadRecord("users", "big"), AccountFolderError);
  fs::create_directories(shared / "users" / "dir.json");
  EXPECT_THROW(folder.ReadRecord("users", "dir"), AccountFolderError);
  ASSERT_EQ(::mkfifo((shared / "users" / "fifo.json").c_str(), 0600), 0);
  EXPECT_THROW(folder.ReadRecord("users", "fifo"), AccountFolderError);
}

// Writers that start together, each making accounts and writing records:
// every account and every record is there at the end.
void MakeAccounts(const fs::path& shared, int writer, int count) {
  // Every writer opens its own folder object, so writers share nothing in memory and can only keep
  // out of each other's way through the folder on disk.
  LocalAccountFolder mine(shared);
  for (int i = 0; i < count; ++i) {
    // Names such as "w2-7" differ between writers, so no call finds another writer's account and
    // the expected total is exact.
    const auto account = mine.CreateOrFindAccount("w" + std::to_string(writer) + "-" + std::to_string(i));
    mine.WriteRecord("users", account.userId, "{\"writer\":" + std::to_string(writer) + "}");
  }
}

// Both modes are needed: a lock that belongs to the process, as fcntl locks do, holds back other
// processes but not threads of the same one.
TEST_F(LocalAccountFolderTest, WritersAtOnceLoseNoAccountAndNoRecord) {
  constexpr int kWriters = 4, kEach = 12;
  struct Mode {
    const char* name;
    bool processes;
  };
  for (const Mode mode : {Mode{"processes", true}, Mode{"threads", false}}) {
    SCOPED_TRACE(mode.name);
    fs::remove_all(shared);
    if (mode.processes) {
      // The pipe is a starting gate. Nobody writes to it; a read returns only when every copy of
      // the write end is closed, which happens when the parent closes its own after the last fork.
      int gate[2];
      ASSERT_EQ(::pipe(gate), 0);
      std::vector<pid_t> children;
      for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          ::close(gate[1]);
          char c;
          // Zero means the gate is open and ends the loop. A negative result, such as an
          // interrupted call, is tried again.
          while (::read(gate[0], &c, 1) < 0) {
          }
          // An exception must not climb out into the test framework, which the child has a copy
          // of. _exit also skips the destructors, so the child does not clean up objects that
          // belong to the parent.
          try {
            MakeAccounts(shared, w, kEach);
          } catch (...) {
            _exit(1);
          }
          _exit(0);
        }
        children.push_back(pid);
      }
      ::close(gate[0]);
      ::close(gate[1]);  // every writer starts now
      for (pid_t pid : children) {
        int status = 0;
        // Also reaps the child. An exception in a writer shows up only here, as exit status 1.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    } else {
      std::vector<std::thread> threads;
      // The number w is captured by value because the loop changes it while threads are starting.
      // The rest may be captured by reference, since the threads are joined before it goes out of
      // scope.
      for (int w = 0; w < kWriters; ++w) threads.emplace_back([&, w] { MakeAccounts(shared, w, kEach); });
      for (auto& t : threads) t.join();
    }
    const auto accounts = folder.ListAccounts();
    std::set<std::string> names, userIds;
    for (const auto& a : accounts) {
      names.insert(a.name);
      userIds.insert(a.userId);
      EXPECT_TRUE(folder.ReadRecord("users", a.userId).has_value()) << a.name;
    }
    // 4 writers with 12 accounts each make 48. Two writers that read the same old list and both
    // wrote it back would leave fewer.
    EXPECT_EQ(accounts.size(), static_cast<size_t>(kWriters * kEach));
    // Sets drop duplicates, so equal sizes prove that no name and, below, no user id was given
    // twice.
    EXPECT_EQ(names.size(), accounts.size());
    EXPECT_EQ(userIds.size(), accounts.size());
    EXPECT_EQ(test::ListNames(shared / "users").size(), accounts.size()) << "no temporary file left behind";
  }
}

TEST_F(LocalAccountFolderTest, TheDefaultFolderFollowsTheDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied before the first setenv, which may invalidate the pointer. The pointer itself is used
  // later only to tell whether the variable was set.
  const std::string keepXdg = oldXdg ? oldXdg : "";
  const std::string keepHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/ann", 1);
  ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(LocalAccountFolder::DefaultPath(), fs::path("/data/xdg/kelvash-accounts"));
  ::setenv("XDG_DATA_HOME", "relative", 1);
  // A relative path in XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and gives
  // the same result as an unset variable.
  EXPECT_EQ(LocalAccountFolder::DefaultPath(), fs::path("/home/ann/.local/share/kelvash-accounts"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(LocalAccountFolder::DefaultPath(), fs::path("/home/ann/.local/share/kelvash-accounts"));
  // Already unset above, so it is set again only if it existed before the test.
  if (oldXdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  ::setenv("HOME", keepHome.c_str(), 1);
}

}  // namespace
