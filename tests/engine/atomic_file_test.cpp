/*
 * Checks that a file is replaced either completely or not at all, that reading refuses whatever is
 * not a regular file within a size bound, and that temporary files of ended processes are cleaned
 * up. Failures are injected through a process-wide hook that is called at the steps of a write
 * with the temporary file's path; an error it returns makes that step fail. Some tests fork
 * children to get the id of a process that has ended and of one still running. Each test works on
 * real files in a folder of its own.
 */
#include "engine/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using engine::AtomicWriteStep;

class AtomicFileTest : public ::testing::Test {
 protected:
  // The hooks are global and may refer to locals of the test that set them, so they must not
  // outlast it.
  void TearDown() override {
    engine::atomic_file_testing::SetHook({});
    engine::atomic_file_testing::SetReadHook({});
  }
  test::TempDir dir;
};

TEST_F(AtomicFileTest, WritesAndReplacesWholeFiles) {
  const auto file = dir / "data.bin";
  // The length is given because of the zero byte inside: 5 + 1 + 7 = 13 bytes, where a plain C
  // string would stop after "first".
  engine::WriteFileAtomic(file, std::string("first\0content", 13));
  EXPECT_EQ(test::ReadBytes(file), std::string("first\0content", 13));
  engine::WriteFileAtomic(file, "2");
  EXPECT_EQ(test::ReadBytes(file), "2");
  engine::WriteFileAtomic(file, "");
  EXPECT_EQ(test::ReadBytes(file), "");
  EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"data.bin"});
}

TEST_F(AtomicFileTest, FailureAtAnyStepLeavesTheOldFileAndNoTemporaryFile) {
  const auto file = dir / "data.bin";
  engine::WriteFileAtomic(file, "old");
  // The folder flush is left out because it comes after the rename, when the old content is
  // already gone.
  for (auto step : {AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                    AtomicWriteStep::Rename}) {
    // An empty error code lets the step go ahead, so each round fails at exactly one step and
    // passes through those before it.
    engine::atomic_file_testing::SetHook([step](AtomicWriteStep at, const std::filesystem::path&) {
      return at == step ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
    });
    try {
      engine::WriteFileAtomic(file, "new");
      ADD_FAILURE() << "no failure at " << engine::AtomicWriteStepName(step);
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::permission_denied);
      // The message has to name both the file and the step, so that a report alone shows where the
      // write stopped.
      EXPECT_NE(std::string(e.what()).find("data.bin"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(engine::AtomicWriteStepName(step)), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadBytes(file), "old");
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"data.bin"});
  }
}

TEST_F(AtomicFileTest, FolderFlushFailureIsReportedAfterTheRename) {
  const auto file = dir / "data.bin";
  engine::atomic_file_testing::SetHook([](AtomicWriteStep at, const std::filesystem::path&) {
    return at == AtomicWriteStep::SyncFolder ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  // An exception does not prove that the old file is still there: at this last step the new
  // content is already in place.
  EXPECT_THROW(engine::WriteFileAtomic(file, "new"), std::system_error);
  EXPECT_EQ(test::ReadBytes(file), "new");
}

TEST_F(AtomicFileTest, RealFailuresThrow) {
  EXPECT_THROW(engine::WriteFileAtomic(dir / "no" / "such" / "folder.bin", "x"), std::system_error);
  engine::WriteFileAtomic(dir / "plain", "x");
  EXPECT_THROW(engine::WriteFileAtomic(dir / "plain" / "child.bin", "x"), std::system_error);  // parent is a file
  std::filesystem::create_directory(dir / "folder");
  EXPECT_THROW(engine::WriteFileAtomic(dir / "folder", "x"), std::system_error);  // cannot rename over a folder
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  // Drops the file type and keeps the permission bits along with the set-id and sticky bits.
  return st.st_mode & 07777;
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsMode) {
  const auto file = dir / "data.bin";
  for (mode_t mode : {0600, 0640, 0644, 0604, 0755}) {
    // Shown in decimal, so mode 0600 appears as 384 in a failure.
    SCOPED_TRACE(std::to_string(mode));
    engine::WriteFileAtomic(file, "old");
    // The replacement is a newly made file with a mode of its own, so the old mode has to be
    // carried over. chmod sets it exactly, whatever the umask.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    engine::WriteFileAtomic(file, "new");
    EXPECT_EQ(test::ReadBytes(file), "new");
    EXPECT_EQ(ModeOf(file), mode);
    // The next round then starts with a fresh file instead of inheriting this mode.
    fs::remove(file);
  }
}

// A path that is a symbolic link: the file it leads to is replaced, through a
// temporary file beside that file, and the link stays.
struct LinkedPath {
  const char* name;
  std::function<fs::path(const fs::path& root)> make;  // makes the link "game/data.bin", gives the final file
};

TEST_F(AtomicFileTest, ALinkedPathIsWrittenAtItsTargetBesideIt) {
  const std::vector<LinkedPath> cases = {
      {"absolute link", [](const fs::path& root) {
         test::WriteBytes(root / "real" / "save.bin", "old");
         fs::create_symlink(root / "real" / "save.bin", root / "game" / "data.bin");
         return root / "real" / "save.bin";
       }},
      {"relative link", [](const fs::path& root) {
         test::WriteBytes(root / "real" / "save.bin", "old");
         // A relative link is read from the folder that holds it, here "game", not from the
         // working directory.
         fs::create_symlink("../real/save.bin", root / "game" / "data.bin");
         return root / "real" / "save.bin";
       }},
      {"chain of two links", [](const fs::path& root) {
         test::WriteBytes(root / "real" / "save.bin", "old");
         // Both links must survive: following only the first step would replace "current.bin" with
         // a plain file.
         fs::create_symlink("save.bin", root / "real" / "current.bin");
         fs::create_symlink(root / "real" / "current.bin", root / "game" / "data.bin");
         return root / "real" / "save.bin";
       }},
      {"link to a file not made yet", [](const fs::path& root) {
         // The link leads nowhere yet, so the path has to be worked out without the target's help,
         // and the write creates it.
         fs::create_symlink("../real/save.bin", root / "game" / "data.bin");
         return root / "real" / "save.bin";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    fs::create_directory(root / "game");
    fs::create_directory(root / "real");
    const fs::path target = c.make(root.path());
    const auto linksBefore = test::ListNames(root / "real");
    std::vector<fs::path> temps;
    // Injects no failure; it only notes where the temporary file is about to be opened.
    engine::atomic_file_testing::SetHook([&](AtomicWriteStep step, const fs::path& temp) {
      if (step == AtomicWriteStep::Open) temps.push_back(temp);
      return std::error_code{};
    });

    engine::WriteFileAtomic(root / "game" / "data.bin", "new");

    EXPECT_TRUE(fs::is_symlink(root / "game" / "data.bin")) << "the link stays a link";
    EXPECT_EQ(test::ReadBytes(target), "new");
    ASSERT_EQ(temps.size(), 1u);
    // Compares the folders themselves rather than their spelling, since the same folder can be
    // reached by more than one path. A rename cannot cross file systems, so the temporary file has
    // to lie beside the target.
    EXPECT_TRUE(fs::equivalent(temps[0].parent_path(), target.parent_path())) << temps[0] << ": the rename stays in one folder";
    EXPECT_EQ(test::ListNames(root / "game"), std::vector<std::string>{"data.bin"});
    auto expected = linksBefore;  // and the target, made when missing
    if (std::find(expected.begin(), expected.end(), "save.bin") == expected.end()) expected.push_back("save.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::ListNames(root / "real"), expected) << "no temporary file left";
  }

  // A link that leads to itself has no final file, and following it has to end in an error rather
  // than go on.
  fs::create_symlink("loop", dir / "loop");
  try {
    engine::WriteFileAtomic(dir / "loop", "x");
    ADD_FAILURE() << "a link loop is written";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
  }
}

TEST_F(AtomicFileTest, ReadsOnlyRegularFilesUpToTheBound) {
  const auto file = dir / "data.bin";
  test::WriteBytes(file, "12345");
  // The bound is inclusive: five bytes pass with 5 and are refused with 4.
  EXPECT_EQ(engine::ReadRegularFile(file, 5), "12345");
  struct Refused {
    const char* name;
    fs::path path;
    std::size_t bound;
    std::errc error;
  };
  fs::create_directory(dir / "folder");
  // Opening a FIFO to read normally blocks until a writer comes, so a reader that did not guard
  // against it would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::vector<Refused> cases = {
      {"one byte over the bound", file, 4, std::errc::file_too_large},
      {"a folder", dir / "folder", 100, std::errc::is_a_directory},
      {"a FIFO", dir / "fifo", 100, std::errc::invalid_argument},
      {"a device", "/dev/zero", 100, std::errc::invalid_argument},
      {"nothing there", dir / "none", 100, std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      engine::ReadRegularFile(c.path, c.bound);
      ADD_FAILURE() << "read";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.error) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
    }
  }
  // A failing read from the disk is reported as such.
  engine::atomic_file_testing::SetReadHook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
  // The same file was read without trouble above, so the exception can only come from the hook.
  EXPECT_THROW(engine::ReadRegularFile(file, 100), std::system_error);
}

// Runs `work` in a child process and waits for it to end.
pid_t RunAndWait(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    // Leaves without running destructors or exit handlers, so the child's copy of the fixture does
    // not delete the folder the parent still uses.
    _exit(0);
  }
  int status = 0;
  // Once the child has been waited for, its id no longer belongs to a running process, which is
  // what the callers need.
  waitpid(child, &status, 0);
  return child;
}

TEST_F(AtomicFileTest, OnlyTemporaryFilesOfEndedWritersAreRemoved) {
  const auto file = dir / "data.bin";
  engine::WriteFileAtomic(file, "old");
  // A writer killed before its rename leaves its temporary file behind.
  RunAndWait([&] {
    engine::atomic_file_testing::SetHook([](AtomicWriteStep step, const fs::path&) {
      // Ends the child at the moment when the temporary file is complete but not yet renamed.
      if (step == AtomicWriteStep::Rename) _exit(0);
      return std::error_code{};
    });
    engine::WriteFileAtomic(file, "new");
  });
  auto names = test::ListNames(dir.path());
  ASSERT_EQ(names.size(), 2u);
  const std::string killed = names[0] == "data.bin" ? names[1] : names[0];

  // A writer still running (a child waiting on a pipe) and this process.
  int pipeFds[2];
  // The child lives for as long as the parent keeps the write end open. It has to close its own
  // copy of that end, or its read would never see the end of the pipe.
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t living = fork();
  if (living == 0) {
    char c;
    ::close(pipeFds[1]);
    // Repeats only after a failed read, such as an interrupted one; the end of the pipe gives 0
    // and lets the child leave.
    while (::read(pipeFds[0], &c, 1) < 0) {
    }
    _exit(0);
  }
  ::close(pipeFds[0]);
  const pid_t ended = RunAndWait([] {});
  struct Entry {
    std::string name;
    bool removed;
  };
  // A name counts when it ends in ".tmp-", a process id and two more numbers, whatever file it
  // belongs to. It is removed only if that process has ended, so files of the living child and of
  // this process stay.
  const std::vector<Entry> cases = {
      {killed, true},
      {"prefs.json.tmp-" + std::to_string(ended) + "-7-0", true},
      {"data.bin.tmp-" + std::to_string(living) + "-7-0", false},
      {"data.bin.tmp-" + std::to_string(::getpid()) + "-7-0", false},
      {"data.bin.tmp-" + std::to_string(ended) + "-7", false},  // not our shape
      {"notes.tmp-x-1-2", false},
      {"data.bin", false},
  };
  // Files that exist already are left alone: "data.bin" must still hold "old" for the check
  // further down.
  for (const auto& c : cases)
    if (!fs::exists(dir / c.name)) test::WriteBytes(dir / c.name, "x");
  EXPECT_EQ(engine::RemoveStaleTempFiles(dir.path()), 2u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_EQ(test::ReadBytes(file), "old");
  // A folder that does not exist is no error; there is simply nothing to remove.
  EXPECT_EQ(engine::RemoveStaleTempFiles(dir / "no such folder"), 0u);

  ::close(pipeFds[1]);  // lets the living writer end
  int status = 0;
  // Collects the child, which leaves once the pipe is closed, so that no process remains after the
  // test.
  waitpid(living, &status, 0);
}

}  // namespace
