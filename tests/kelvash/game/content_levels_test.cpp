// The level packs shipped in the content folder: every level can be played,
// its words make one crossword, and every picture it names is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "engine/log.h"
#include "kelvash/game/levels.h"

namespace {

namespace fs = std::filesystem;

// How many words of the level are reached from the first one through shared
// cells; a word that crosses nothing would sit apart from the crossword.
std::size_t WordsConnectedToFirst(const Level& level) {
  std::vector<std::set<std::pair<int, int>>> cells;
  for (const auto& word : level.words) {
    auto& set = cells.emplace_back();
    for (const auto& cell : kelvash::game::WordCells(*word)) set.emplace(cell.x, cell.y);
  }
  std::vector<bool> reached(cells.size(), false);
  if (cells.empty()) return 0;
  reached[0] = true;
  std::size_t count = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (reached[i]) continue;
      for (std::size_t j = 0; j < cells.size() && !reached[i]; ++j) {
        if (!reached[j]) continue;
        for (const auto& cell : cells[i]) {
          if (cells[j].count(cell) != 0) {
            reached[i] = true;
            ++count;
            grew = true;
            break;
          }
        }
      }
    }
  }
  return count;
}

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
      EXPECT_EQ(WordsConnectedToFirst(*level), level->words.size()) << "level " << level->level;
      // The board camera fits nine rows, and keys stay unique below ten columns.
      EXPECT_LE(level->gridSize.x, 9) << "level " << level->level;
      EXPECT_LE(level->gridSize.y, 9) << "level " << level->level;
      for (const auto& word : level->words) EXPECT_FALSE(word->hint.empty()) << word->word;
    }
  }
  EXPECT_GE(kelvash::game::ParseLevels([&] {
              std::ifstream in(packs / "en.asset");
              std::stringstream s;
              s << in.rdbuf();
              return s.str();
            }())->levels.size(),
            20u);
}

}  // namespace
