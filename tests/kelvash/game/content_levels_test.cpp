// The level packs shipped in the content folder: every level can be played
// and every picture it names is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "kelvash/game/levels.h"

namespace {

namespace fs = std::filesystem;

TEST(ContentLevels, EveryShippedLevelIsPlayableAndHasItsPicture) {
  const fs::path content = KELVASH_CONTENT_DIR;
  const fs::path packs = content / "Assets/Data/Levels";
  ASSERT_TRUE(fs::exists(packs / "en.asset"));
  for (const auto& entry : fs::directory_iterator(packs)) {
    if (entry.path().extension() != ".asset") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    engine::LogCapture log;
    const auto raw = kelvash::game::ParseLevels(bytes.str());
    const auto pack = kelvash::game::LoadLevels(bytes.str(), entry.path().filename().string());
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{}) << entry.path();
    EXPECT_EQ(pack->levels.size(), raw->levels.size()) << entry.path();
    EXPECT_EQ(pack->locale, entry.path().stem().string());
    for (const auto& level : pack->levels) {
      EXPECT_TRUE(fs::exists(content / "Assets/Texture/Levels" / level->image)) << level->image;
      EXPECT_GE(level->words.size(), 3u) << "level " << level->level;
      EXPECT_LE(level->words.size(), 6u) << "level " << level->level;
      for (const auto& word : level->words) EXPECT_FALSE(word->hint.empty()) << word->word;
    }
  }
  EXPECT_GE(kelvash::game::ParseLevels([&] {
              std::ifstream in(packs / "en.asset");
              std::stringstream s;
              s << in.rdbuf();
              return s.str();
            }())->levels.size(),
            10u);
}

}  // namespace
