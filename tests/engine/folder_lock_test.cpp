/*
 * Exercises the lock within one process, across a fork, and on a path where the lock file cannot
 * be made. The lock lives as long as its object, so the blocks and the order of declarations
 * decide who holds it at each step.
 */
#include "engine/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using engine::FolderLock;
constexpr const char* kFile = "game.lock";

TEST(FolderLock, OneHolderAtATimeAndTheNextOneLearnsWho) {
  test::TempDir dir;
  const auto folder = dir / "data" / "nested";  // made when missing
  {
    FolderLock first(folder, kFile);
    ASSERT_EQ(first.state(), FolderLock::State::Held);
    EXPECT_EQ(test::ReadBytes(folder / kFile), std::to_string(::getpid()) + "\n");

    // Refused even though the same process asks; locks owned per process, like POSIX fcntl record
    // locks, would let it in.
    FolderLock second(folder, kFile);
    EXPECT_EQ(second.state(), FolderLock::State::HeldElsewhere);
    EXPECT_EQ(second.holder(), std::optional<long>(::getpid()));
    // Another name in the same folder is another lock.
    EXPECT_EQ(FolderLock(folder, "other.lock").state(), FolderLock::State::Held);
  }
  FolderLock after(folder, kFile);
  EXPECT_EQ(after.state(), FolderLock::State::Held);
}

TEST(FolderLock, AKilledHolderLeavesNoStaleLock) {
  test::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    FolderLock lock(dir.path(), kFile);
    const char said = lock.state() == FolderLock::State::Held ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) _exit(1);
    // The child never leaves this loop, so no destructor runs and only its death can free the
    // lock.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  // Blocks until the child has tried the lock. With the parent's write end closed, a child that
  // died early gives 0 bytes instead of a hang.
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'y');
  {
    FolderLock whileAlive(dir.path(), kFile);
    EXPECT_EQ(whileAlive.state(), FolderLock::State::HeldElsewhere);
    EXPECT_EQ(whileAlive.holder(), std::optional<long>(child));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // kill only sends the signal; waiting makes sure the child is gone before the lock is tried
  // again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  FolderLock afterKill(dir.path(), kFile);
  EXPECT_EQ(afterKill.state(), FolderLock::State::Held);
  EXPECT_EQ(test::ReadBytes(dir / kFile), std::to_string(::getpid()) + "\n");
}

TEST(FolderLock, AFolderThatCannotHoldTheFileIsUnavailableWithTheReason) {
  test::TempDir dir;
  test::WriteBytes(dir / "plain-file", "not a folder");
  // A regular file used as the folder fails for root too, unlike a permission change.
  FolderLock lock(dir / "plain-file", kFile);
  EXPECT_EQ(lock.state(), FolderLock::State::Unavailable);
  EXPECT_NE(lock.reason().find((dir / "plain-file" / kFile).string()), std::string::npos) << lock.reason();
  EXPECT_FALSE(lock.holder());
}

}  // namespace
