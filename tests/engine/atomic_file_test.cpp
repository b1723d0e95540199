#include "engine/atomic_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using engine::AtomicWriteStep;

class AtomicFileTest : public ::testing::Test {
 protected:
  void TearDown() override { engine::atomic_file_testing::SetHook({}); }
  test::TempDir dir;
};

TEST_F(AtomicFileTest, WritesAndReplacesWholeFiles) {
  const auto file = dir / "data.bin";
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
  for (auto step : {AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                    AtomicWriteStep::Rename}) {
    engine::atomic_file_testing::SetHook([step](AtomicWriteStep at, const std::filesystem::path&) {
      return at == step ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
    });
    try {
      engine::WriteFileAtomic(file, "new");
      ADD_FAILURE() << "no failure at " << engine::AtomicWriteStepName(step);
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::permission_denied);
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

}  // namespace
