/*
 * Checks loading, saving, moving aside and migrating save files against a real temporary folder.
 * Tests put bytes or a record at a path, call the serializer, and compare the record as JSON text,
 * the names left in the folder and the captured error log. Disk faults come from hooks in the
 * atomic file code, and crashes from a forked child that exits or is killed during a save. Names
 * of kept copies carry a time stamp, so the tests that compare them fix the clock first.
 */
#include "kelvash/serialization/data_serializer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/atomic_file.h"
#include "engine/log.h"
#include "kelvash/serialization/clock_fixture.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"
#include "support/save_samples.h"
#include "support/temp_dir.h"

namespace {

using namespace kelvash::serialization;
using engine::LogLevel;

// Records hold shared pointers, so they are compared by content through their text, which also
// makes a mismatch readable.
std::string Json(const SaveData& s) { return ToJsonText(s); }

class DataSerializerTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::SetConsoleEnabled(false); }
  // Runs after a failed ASSERT too, so a hook that a test left set cannot reach the next one.
  void TearDown() override {
    engine::atomic_file_testing::SetHook({});
    engine::atomic_file_testing::SetReadHook({});
    engine::Log::SetConsoleEnabled(true);
  }

  std::filesystem::path SavePath() const { return dir / "01bdf2e457674.bin"; }
  std::filesystem::path OldPath() const { return dir / "fe41f978f0231b3f7dd3de424.bin"; }

  test::TempDir dir;
  DataSerializer serializer;
  engine::LogCapture log;
};

TEST_F(DataSerializerTest, NoFileGivesAFreshRecordWrittenAtOnce) {
  const auto s = serializer.Load(SavePath());
  EXPECT_EQ(Json(*s), Json(SaveData{}));
  ASSERT_TRUE(std::filesystem::exists(SavePath()));
  // Decoded straight from the bytes: a second Load would return a fresh record even if the file
  // were missing.
  EXPECT_EQ(Json(*nrbf::DecodeSaveData(test::ReadBytes(SavePath()))), Json(SaveData{}));
}

TEST_F(DataSerializerTest, SavedRecordLoadsBackWithoutWriting) {
  const auto typical = test::SampleSave("typical");
  serializer.Save(SavePath(), *typical);
  const auto before = std::filesystem::last_write_time(SavePath());
  EXPECT_EQ(Json(*serializer.Load(SavePath())), Json(*typical));
  // An unchanged write time shows that Load wrote nothing, which equal contents alone would not.
  EXPECT_EQ(std::filesystem::last_write_time(SavePath()), before);
  EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"01bdf2e457674.bin"});
}

TEST_F(DataSerializerTest, ShorterSaveOverALongerFileReadsAsTheNewRecord) {
  serializer.Save(SavePath(), *test::SampleSave("locales"));
  serializer.Save(SavePath(), SaveData{});
  EXPECT_EQ(Json(*serializer.Load(SavePath())), Json(SaveData{}));
  // Files that earlier writers left with bytes behind the end still read.
  test::WriteBytes(SavePath(), nrbf::EncodeSaveData(*test::SampleSave("typical")) + std::string(500, '\x07'));
  EXPECT_EQ(Json(*serializer.Load(SavePath())), Json(*test::SampleSave("typical")));
}

TEST_F(DataSerializerTest, SavesOfGrowingAndShrinkingSizeEachReadBack) {
  // Each save's message is made in a buffer kept from the save before: a
  // larger record grows it while it is written, a smaller one leaves bytes
  // of the last behind it.
  for (const char* name : {"fresh", "typical", "sharedTexts", "long", "typical", "sharedTexts", "fresh"}) {
    const auto record = test::SampleSave(name);
    serializer.Save(SavePath(), *record);
    // Reading back would not reveal leftovers, because the decoder accepts bytes behind the end
    // record. Only the comparison with a separate encoding does.
    EXPECT_TRUE(test::ReadBytes(SavePath()) == nrbf::EncodeSaveData(*record)) << name;
    EXPECT_EQ(Json(*serializer.Load(SavePath())), Json(*record)) << name;
  }
}

TEST_F(DataSerializerTest, UnreadableSaveIsMovedAsideAndNotOverwritten) {
  // With the clock standing still, all three copies want the same name, which forces the "-2" and
  // "-3" endings.
  test::FixedClock clock(2024, 3, 10, 14, 5);
  const std::string full = nrbf::EncodeSaveData(*test::SampleSave("typical"));
  // Half a record, an empty file, and a well-formed message whose root is a string: the last one
  // parses but holds no record.
  const std::string cases[] = {full.substr(0, full.size() / 2), "", nrbf::EncodeStringMessage("not a record")};
  for (const auto& bytes : cases) {
    test::WriteBytes(SavePath(), bytes);
    const auto s = serializer.Load(SavePath());
    EXPECT_EQ(Json(*s), Json(SaveData{}));
    // Unlike the case of a missing file, the fresh record is not written here.
    EXPECT_FALSE(std::filesystem::exists(SavePath()));  // "not written at this point"
  }
  EXPECT_EQ(test::ListNames(dir.path()),
            (std::vector<std::string>{"01bdf2e457674.bin.unreadable-20240310-140500",
                                      "01bdf2e457674.bin.unreadable-20240310-140500-2",
                                      "01bdf2e457674.bin.unreadable-20240310-140500-3"}));
  EXPECT_EQ(test::ReadBytes(dir / "01bdf2e457674.bin.unreadable-20240310-140500"), cases[0]);
  const auto errors = log.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("01bdf2e457674.bin.unreadable-20240310-140500"), std::string::npos) << errors[0];
}

// The first `failingReads` reads from the disk fail with `error`.
struct FlakyRead {
  const char* name;
  std::errc error;
  int failingReads;
  bool loaded;       // else a fresh record, the file kept aside
  int readsAtMost;   // reads asked of the disk before giving up or succeeding
};

TEST_F(DataSerializerTest, APassingReadErrorIsTriedAgainBeforeTheFileCountsAsUnreadable) {
  // Each limit leaves one read to spare: one failure and one success make 2 against a limit of 3,
  // two failures and one success make 3 against 4. The permission case allows a single read, so
  // any retry fails the test.
  const std::vector<FlakyRead> cases = {
      {"one I/O error", std::errc::io_error, 1, true, 3},
      {"two I/O errors", std::errc::io_error, 2, true, 4},
      {"an I/O error every time", std::errc::io_error, 1000, false, DataSerializer::kReadAttempts},
      {"no permission is no passing failure", std::errc::permission_denied, 1000, false, 1},
  };
  const auto typical = test::SampleSave("typical");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serializer.Save(SavePath(), *typical);
    const auto bytes = test::ReadBytes(SavePath());
    int reads = 0;
    // The count goes up before the comparison, so with `failingReads` 2 the reads 1 and 2 fail and
    // read 3 passes. 1000 is meant to outlast every retry.
    engine::atomic_file_testing::SetReadHook([&](const std::filesystem::path&) {
      return ++reads <= c.failingReads ? std::make_error_code(c.error) : std::error_code{};
    });
    log.Clear();
    const auto s = serializer.Load(SavePath());
    // The hook refers to `reads` and `c`, so it has to go before this round's locals do.
    engine::atomic_file_testing::SetReadHook({});
    EXPECT_LE(reads, c.readsAtMost);
    if (c.loaded) {
      EXPECT_EQ(Json(*s), Json(*typical));
      EXPECT_EQ(test::ReadBytes(SavePath()), bytes) << "a good save stays where it is";
      EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
    } else {
      EXPECT_EQ(Json(*s), Json(SaveData{}));
      EXPECT_FALSE(std::filesystem::exists(SavePath()));
      ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
      const auto line = log.Texts(LogLevel::Error)[0];
      EXPECT_NE(line.find(std::make_error_code(c.error).message()), std::string::npos) << line;
      // The number of tries is expected in the log only where the error is one that gets retried.
      if (c.readsAtMost > 1) {
        EXPECT_NE(line.find("in " + std::to_string(DataSerializer::kReadAttempts) + " tries"), std::string::npos)
            << line;
      }
    }
    // Removes the save or its kept copy, so that the next case starts with an empty folder.
    for (const auto& name : test::ListNames(dir.path())) std::filesystem::remove(dir / name);
  }
}

// Things at the save path that are not a save file: start-up neither hangs
// nor reads without end, and the log says what was found.
struct NotASaveFile {
  const char* name;
  // Returns void because ASSERT_EQ, used in one of the lambdas, leaves its function with a plain
  // return.
  std::function<void(const std::filesystem::path&)> make;
  const char* reason;
};

TEST_F(DataSerializerTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  const std::vector<NotASaveFile> cases = {
      {"a FIFO without a writer", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "is not a regular file"},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, "is a folder, not a file"},
      {"a file far larger than any record",
       [](const auto& p) {
         test::WriteBytes(p, "");
         // One byte over the limit, so this also pins the exact bound from above.
         std::filesystem::resize_file(p, DataSerializer::kMaxFileBytes + 1);  // sparse: takes no disk
       },
       "is larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(SavePath());
    log.Clear();
    const auto s = serializer.Load(SavePath());
    EXPECT_EQ(Json(*s), Json(SaveData{}));
    const auto errors = log.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find(std::make_error_code(std::errc::io_error).message()), std::string::npos)
        << "not reported as a disk failure: " << errors[0];
    // symlink_status looks at the entry itself and not at its target, so a link left in place
    // would be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SavePath()))) << "moved aside";
    serializer.Save(SavePath(), SaveData{});
    EXPECT_EQ(Json(*serializer.Load(SavePath())), Json(SaveData{})) << "saving works again";
    // A kept copy may be a folder or a link here. remove_all takes both and does not follow the
    // link to its target.
    for (const auto& name : test::ListNames(dir.path())) std::filesystem::remove_all(dir / name);
  }
}

TEST_F(DataSerializerTest, OnlyTheNewestCopiesOfEachKindAreKept) {
  test::FixedClock clock(2024, 3, 10, 14, 5);
  // Unreadable saves at the same second: "-2", "-3" ... "-12" behind the stamp.
  for (int i = 0; i < 12; ++i) {
    test::WriteBytes(SavePath(), "damaged " + std::to_string(i));
    serializer.Load(SavePath());
  }
  // Copies of another kind and of another file count apart.
  for (int i = 0; i < 3; ++i) {
    test::WriteBytes(OldPath(), "old " + std::to_string(i));
    DataSerializer::MoveAside(OldPath(), "superseded");
  }
  const std::string base = "01bdf2e457674.bin.unreadable-20240310-140500";
  std::vector<std::string> expected;
  // The twelve copies are the bare stamp and "-2" to "-12", so the newest ten are "-3" to "-12".
  // As text "-10" sorts before "-3", so pruning has to compare the endings as numbers.
  for (int n = 3; n <= 12; ++n) expected.push_back(base + "-" + std::to_string(n));
  // These three stay although the other file already has its ten copies.
  for (const char* n : {"", "-2", "-3"}) expected.push_back("fe41f978f0231b3f7dd3de424.bin.superseded-20240310-140500" + std::string(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::ListNames(dir.path()), expected);
  // Copy number n holds text n - 1, since the first copy, "damaged 0", has no ending.
  EXPECT_EQ(test::ReadBytes(dir / (base + "-12")), "damaged 11");

  // A pile left by an earlier version: the newest ten by their stamps stay,
  // names of another shape are not ours to remove.
  for (const auto& name : test::ListNames(dir.path())) std::filesystem::remove(dir / name);
  std::vector<std::string> pile;
  for (int day = 1; day <= 15; ++day) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "202401%02d-090000", day);
    pile.push_back(std::string("01bdf2e457674.bin.unreadable-") + stamp);
    test::WriteBytes(dir / pile.back(), "x");
  }
  test::WriteBytes(dir / "01bdf2e457674.bin.unreadable-by-hand", "mine");
  DataSerializer::PruneKeptCopies(SavePath());
  // Of the 15 days the first five go, leaving the 6th to the 15th. The file named by hand neither
  // counts towards the ten nor is removed.
  std::vector<std::string> kept(pile.begin() + 5, pile.end());
  kept.push_back("01bdf2e457674.bin.unreadable-by-hand");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(test::ListNames(dir.path()), kept);
}

TEST_F(DataSerializerTest, FailedSaveKeepsTheOldFileLogsAndThrows) {
  serializer.Save(SavePath(), *test::SampleSave("typical"));
  const std::string before = test::ReadBytes(SavePath());
  using engine::AtomicWriteStep;
  // SyncFolder is left out because the rename before it has already replaced the old file, so the
  // old bytes could not be expected.
  for (auto step : {AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                    AtomicWriteStep::Rename}) {
    engine::atomic_file_testing::SetHook([step](AtomicWriteStep at, const std::filesystem::path&) {
      return at == step ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    log.Clear();
    EXPECT_THROW(serializer.Save(SavePath(), *test::SampleSave("locales")), std::system_error);
    EXPECT_EQ(test::ReadBytes(SavePath()), before) << engine::AtomicWriteStepName(step);
    // A failed save must not leave its temporary file behind either.
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"01bdf2e457674.bin"});
    ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Texts(LogLevel::Error)[0].find("01bdf2e457674.bin"), std::string::npos);
  }
}

TEST_F(DataSerializerTest, SaveIntoAMissingFolderFails) {
  EXPECT_THROW(serializer.Save(dir / "missing" / "01bdf2e457674.bin", SaveData{}), std::system_error);
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  // Load still gives a record when even the fresh one cannot be written.
  const auto s = serializer.Load(dir / "missing" / "01bdf2e457674.bin");
  EXPECT_EQ(Json(*s), Json(SaveData{}));
}

// A writer killed at any moment leaves the old or the new record.
TEST_F(DataSerializerTest, KilledWriterLeavesTheOldOrTheNewRecord) {
  const auto oldRecord = test::SampleSave("typical");
  const auto newRecord = test::SampleSave("locales");
  using engine::AtomicWriteStep;
  for (auto step : {AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                    AtomicWriteStep::Rename, AtomicWriteStep::SyncFolder}) {
    // Puts the old record back for each step, and shows that a save still works beside whatever
    // the last child left behind.
    serializer.Save(SavePath(), *oldRecord);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::atomic_file_testing::SetHook([step](AtomicWriteStep at, const std::filesystem::path&) {
        // _exit skips destructors, so the child does not delete the temporary folder it shares
        // with the parent.
        if (at == step) _exit(0);
        return std::error_code{};
      });
      try {
        serializer.Save(SavePath(), *newRecord);
      } catch (...) {
      }
      // Reached only if the hook never saw `step`. The parent demands status 0, so a step that is
      // no longer reported fails the test.
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string loaded = Json(*nrbf::DecodeSaveData(test::ReadBytes(SavePath())));
    // The hook is called before its step is carried out: stopping at Rename still shows the old
    // record, and stopping at SyncFolder, after the rename, shows the new one.
    EXPECT_EQ(loaded, step == AtomicWriteStep::SyncFolder ? Json(*newRecord) : Json(*oldRecord))
        << engine::AtomicWriteStepName(step);
  }
}

TEST_F(DataSerializerTest, RandomKillsNeverLeaveABrokenFile) {
  const auto a = test::SampleSave("typical");
  const auto b = test::SampleSave("locales");
  // A child may be killed before its first save is done, so a whole file has to be there already.
  serializer.Save(SavePath(), *a);
  const std::string ja = Json(*a), jb = Json(*b);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        try {
          // Starts with `b` and alternates, so successive saves change the contents.
          serializer.Save(SavePath(), i % 2 ? *a : *b);
        } catch (...) {
          _exit(2);
        }
      }
    }
    // Waits from 1 ms in round 0 to 14.3 ms in round 19, so that the kills land at different
    // points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + round * 700));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Load would move a broken file aside and return a fresh record. Decoding directly makes the
    // damage throw instead.
    const std::string loaded = Json(*nrbf::DecodeSaveData(test::ReadBytes(SavePath())));
    EXPECT_TRUE(loaded == ja || loaded == jb) << round;
  }
}

std::string OldText(const char* json) { return DataSerializer::EncodeDataForSave(*FromJsonText<OldSaveData>(json)); }

TEST_F(DataSerializerTest, OldSaveIsDecodedThenDeleted) {
  // An old save has two layers: a string message on the outside, and in it the base64 text of the
  // JSON.
  test::WriteBytes(OldPath(), nrbf::EncodeStringMessage(
                                  OldText(R"({"gameData":{"localeLevels":[{"level":17,"locale":"ru"}],"coins":640}})")));
  const auto old = serializer.LoadOldSave(OldPath());
  ASSERT_TRUE(old);
  EXPECT_EQ(old->gameData->coins, 640);
  EXPECT_EQ(old->gameData->localeLevels->at(0)->locale, "ru");
  EXPECT_EQ(old->gameData->localeLevels->at(0)->level, 17);
  EXPECT_FALSE(std::filesystem::exists(OldPath()));
  EXPECT_EQ(serializer.LoadOldSave(OldPath()), nullptr);  // gone: migrates once
}

TEST_F(DataSerializerTest, OldSaveThatDoesNotDecodeIsMovedAside) {
  test::FixedClock clock(2024, 3, 10, 9, 30);
  // The last text is cut at 8 characters, two whole base64 groups giving 6 bytes, so the base64 is
  // intact and it is the JSON that ends too early.
  for (const std::string& text : {std::string("not base64!"), std::string("bm90IGpzb24="), OldText(R"({"gameData":{}})").substr(0, 8)}) {
    // The outer message is valid each time, so the failure lies in the text. That is what gets the
    // file moved aside rather than left.
    test::WriteBytes(OldPath(), nrbf::EncodeStringMessage(text));
    EXPECT_EQ(serializer.LoadOldSave(OldPath()), nullptr) << text;
    EXPECT_FALSE(std::filesystem::exists(OldPath()));
  }
  EXPECT_EQ(test::ListNames(dir.path()).size(), 3u);
  EXPECT_EQ(test::ListNames(dir.path())[0], "fe41f978f0231b3f7dd3de424.bin.unreadable-20240310-093000");
}

TEST_F(DataSerializerTest, OldSaveThatIsNoMessageStaysForTheNextStart) {
  // Here the outer message itself cannot be read, and the file must stay untouched under its own
  // name.
  test::WriteBytes(OldPath(), "garbage");
  EXPECT_EQ(serializer.LoadOldSave(OldPath()), nullptr);
  EXPECT_EQ(test::ReadBytes(OldPath()), "garbage");
  EXPECT_EQ(serializer.LoadOldSave(dir / "none.bin"), nullptr);
}

TEST_F(DataSerializerTest, OldFormatTextIsBase64OfUtf8Json) {
  OldSaveData old;
  old.gameData->coins = 5;
  const std::string text = DataSerializer::EncodeDataForSave(old);
  EXPECT_EQ(text, "eyJnYW1lRGF0YSI6eyJsb2NhbGVMZXZlbHMiOltdLCJjb2lucyI6NX19");  // {"gameData":{"localeLevels":[],"coins":5}}
  EXPECT_EQ(DataSerializer::DecodeLoadedSave<OldSaveData>(text)->gameData->coins, 5);
  const auto s = test::SampleSave("long");
  EXPECT_EQ(Json(*DataSerializer::DecodeLoadedSave<SaveData>(DataSerializer::EncodeDataForSave(*s))), Json(*s));
  // At most two bytes come out of this, too few for a JSON object. Callers see SaveReadError
  // whichever layer refuses it.
  EXPECT_THROW(DataSerializer::DecodeLoadedSave<OldSaveData>("eyJ="), SaveReadError);
  // Decodes to the single byte 0xFF, which occurs nowhere in UTF-8.
  EXPECT_THROW(DataSerializer::DecodeLoadedSave<OldSaveData>("/w=="), SaveReadError);  // not UTF-8
}

TEST_F(DataSerializerTest, DeleteIsQuietWhenThereIsNoFile) {
  test::WriteBytes(OldPath(), "x");
  serializer.Delete(OldPath());
  EXPECT_FALSE(std::filesystem::exists(OldPath()));
  // The second call finds nothing to delete, and must neither throw nor log an error.
  serializer.Delete(OldPath());
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

}  // namespace
