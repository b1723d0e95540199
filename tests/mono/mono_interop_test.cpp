// Save files exchanged with an independent implementation of the binary
// object-graph format: Mono's BinaryFormatter, driven by save_interop.cs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/nrbf_builder.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"
#include "support/save_samples.h"
#include "support/temp_dir.h"

namespace {

using namespace kelvash::serialization;

class MonoInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Missing Mono is a broken machine, not a reason to skip: the bootstrap
    // script installs it.
    ASSERT_TRUE(std::filesystem::exists(KELVASH_MONO))
        << "Mono runtime not found (" << KELVASH_MONO << "); run scripts/bootstrap.sh";
    ASSERT_TRUE(std::filesystem::exists(KELVASH_MONO_INTEROP_EXE))
        << "peer program " << KELVASH_MONO_INTEROP_EXE << " was not compiled (mcs missing? run scripts/bootstrap.sh)";
  }

  // Runs the peer with `args`, no shell involved; true when it exits with 0.
  static bool Peer(std::vector<std::string> args) {
    args.insert(args.begin(), {KELVASH_MONO, KELVASH_MONO_INTEROP_EXE});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static nlohmann::json ParsedJson(const std::filesystem::path& file) { return nlohmann::json::parse(test::ReadBytes(file)); }
  static nlohmann::json ParsedJson(const SaveData& s) { return nlohmann::json::parse(ToJsonText(s)); }

  test::TempDir dir;
};

TEST_F(MonoInterop, WeReadEverySampleTheirWriterWrote) {
  // Types always (class records with member types) and types when needed
  // (class records without them: int and bool members are bare values).
  for (const std::string types : {"always", "whenneeded"}) {
    for (const auto& name : test::SampleNames()) {
      SCOPED_TRACE(name + ", types " + types);
      const auto bin = dir / (name + "." + types + ".bin");
      const auto json = dir / (name + ".json");
      ASSERT_TRUE(Peer({"write", name, bin.string(), json.string(), types}));
      const auto record = nrbf::DecodeSaveData(test::ReadBytes(bin));
      EXPECT_EQ(ParsedJson(*record), ParsedJson(json));
      EXPECT_EQ(ParsedJson(*record), ParsedJson(*test::SampleSave(name)));  // the peer built the same sample
    }
  }
}

TEST_F(MonoInterop, TheirReaderAndOursAgreeOnOtherWritersLayouts) {
  // Null members as runs of one, class records without member types, texts
  // that are none inside a list: their reader loads each of these files.
  for (bool memberTypes : {true, false}) {
    for (auto nulls : {test::NullStyle::Single, test::NullStyle::Run256, test::NullStyle::Run}) {
      SCOPED_TRACE(testing::Message() << "member types " << memberTypes << ", null style " << static_cast<int>(nulls));
      const auto bin = dir / "layout.bin";
      const auto json = dir / "layout.json";
      const std::string bytes = test::OtherWriterSave(memberTypes, nulls);
      test::WriteBytes(bin, bytes);
      ASSERT_TRUE(Peer({"read", bin.string(), json.string()}));
      // They leave what the file does not hold null; our JSON form reads a
      // null list or record as a missing key, as our decoder does.
      const auto theirs = FromJsonText<SaveData>(test::ReadBytes(json));
      EXPECT_EQ(ParsedJson(*nrbf::DecodeSaveData(bytes)), ParsedJson(*theirs));
      EXPECT_EQ(theirs->gameDatas->at(0)->unlockedCells->at(1), std::nullopt);
    }
  }
}

TEST_F(MonoInterop, TheirTextObjectsStayTextsAndTheirNullRunsAreSkipped) {
  // Their "shared" file writes "CHAT" once and refers to it; "typical" has
  // backing arrays of capacity 8, 300 and 2 for lists of 3, 2 and 1.
  const auto shared = dir / "shared.bin";
  ASSERT_TRUE(Peer({"write", "shared", shared.string(), (dir / "shared.json").string()}));
  const std::string bytes = test::ReadBytes(shared);
  EXPECT_EQ(bytes.find("\x04" "CHAT"), bytes.rfind("\x04" "CHAT"));
  const auto g = nrbf::DecodeSaveData(bytes)->gameDatas->at(0);
  EXPECT_EQ(*g->wordsFound, (std::vector<Text>{"CHAT", "CHAT"}));

  const auto typical = dir / "typical.bin";
  ASSERT_TRUE(Peer({"write", "typical", typical.string(), (dir / "typical.json").string()}));
  const auto t = nrbf::DecodeSaveData(test::ReadBytes(typical))->gameDatas->at(0);
  EXPECT_EQ(t->unlockedCells->size(), 3u);
  EXPECT_EQ(t->wordsFound->size(), 2u);
  EXPECT_EQ(t->unlockedHints->size(), 1u);
}

TEST_F(MonoInterop, TheirReaderLoadsEverySampleOurWriterWrote) {
  for (const auto& name : test::SampleNames()) {
    SCOPED_TRACE(name);
    const auto record = test::SampleSave(name);
    const auto bin = dir / (name + ".ours.bin");
    const auto json = dir / (name + ".theirs.json");
    DataSerializer().Save(bin, *record);
    ASSERT_TRUE(Peer({"read", bin.string(), json.string()}));
    EXPECT_EQ(ParsedJson(json), ParsedJson(*record));
  }
}

TEST_F(MonoInterop, OldFormatBothWays) {
  const auto theirs = dir / "fe41f978f0231b3f7dd3de424.bin";
  ASSERT_TRUE(Peer({"writeold", theirs.string()}));
  const auto old = DataSerializer().LoadOldSave(theirs);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->gameData->coins, 640);
  ASSERT_EQ(old->gameData->localeLevels->size(), 2u);
  EXPECT_EQ(old->gameData->localeLevels->at(0)->locale, "ru");
  EXPECT_EQ(old->gameData->localeLevels->at(0)->level, 17);
  EXPECT_EQ(*old->gameData->localeLevels->at(0)->unlockedDatas->at(0)->unlockedIndexes, (std::vector<int>{0, 2}));
  EXPECT_FALSE(std::filesystem::exists(theirs));

  const std::string text = DataSerializer::EncodeDataForSave(*old);
  const auto ours = dir / "old.ours.bin";
  test::WriteBytes(ours, nrbf::EncodeStringMessage(text));
  ASSERT_TRUE(Peer({"readold", ours.string(), (dir / "old.txt").string()}));
  EXPECT_EQ(test::ReadBytes(dir / "old.txt"), text);
}

}  // namespace
