/*
 * Runs the save dump and save write functions on files in a temporary directory, checking return
 * code, streams and directory contents. Expected text comes from serializing the same in-memory
 * save, so the tests compare the file path with the direct path.
 */
#include "kelvash/serialization/save_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"
#include "support/save_samples.h"
#include "support/temp_dir.h"

namespace {

using namespace kelvash::serialization;

TEST(SaveTool, DumpsCurrentAndOldSavesAsPrettyJson) {
  test::TempDir dir;
  const auto s = test::SampleSave("typical");
  test::WriteBytes(dir / "current.bin", nrbf::EncodeSaveData(*s));
  std::ostringstream out, err;
  EXPECT_EQ(SaveDump(dir / "current.bin", out, err), 0);
  EXPECT_EQ(out.str(), ToJson(*s).dump(2) + "\n");
  // The 26 characters run from the brace through the comma after "en", which pins the two-space
  // indent and the first key without relying on ToJson.
  EXPECT_EQ(out.str().substr(0, 26), "{\n  \"currentLocale\": \"en\",");
  EXPECT_TRUE(err.str().empty());

  OldSaveData old;
  old.gameData->coins = 77;
  // An old save is one encoded string inside a message, unlike the direct encoding used for
  // current.bin.
  test::WriteBytes(dir / "old.bin", nrbf::EncodeStringMessage(DataSerializer::EncodeDataForSave(old)));
  std::ostringstream oldOut;
  EXPECT_EQ(SaveDump(dir / "old.bin", oldOut, err), 0);
  EXPECT_EQ(oldOut.str(), ToJson(old).dump(2) + "\n");
}

TEST(SaveTool, UnreadableFilesGiveOneErrorLineAndStayInPlace) {
  test::TempDir dir;
  test::WriteBytes(dir / "bad.bin", "\x00\x01garbage");
  test::WriteBytes(dir / "oldbad.bin", nrbf::EncodeStringMessage("%%%"));
  for (const char* name : {"bad.bin", "oldbad.bin", "missing.bin"}) {
    std::ostringstream out, err;
    EXPECT_NE(SaveDump(dir / name, out, err), 0) << name;
    EXPECT_TRUE(out.str().empty());
    ASSERT_FALSE(err.str().empty());
    // The first newline must also be the last character, so a second line fails; the emptiness
    // check above keeps size() - 1 from wrapping.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
  }
  EXPECT_EQ(test::ListNames(dir.path()), (std::vector<std::string>{"bad.bin", "oldbad.bin"}));
}

TEST(SaveTool, WritesASaveFromJsonThatTheGameLoads) {
  test::TempDir dir;
  const auto s = test::SampleSave("shared");
  test::WriteBytes(dir / "in.json", ToJsonText(*s, 2));
  std::ostringstream err;
  ASSERT_EQ(SaveWrite(dir / "in.json", dir / "out.bin", err), 0) << err.str();
  // Comparing as JSON checks the loaded content, not the bytes of the file.
  EXPECT_EQ(ToJsonText(*DataSerializer().Load(dir / "out.bin")), ToJsonText(*s));

  test::WriteBytes(dir / "bad.json", R"({"coins":"many"})");
  std::ostringstream err2;
  EXPECT_NE(SaveWrite(dir / "bad.json", dir / "out2.bin", err2), 0);
  EXPECT_NE(err2.str().find("coins"), std::string::npos) << err2.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "out2.bin"));
}

}  // namespace
