// The level packs shipped in the content folder: every level can be played,
// its words make one crossword, every picture it names is there, and each
// pack is exactly what its level source builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "engine/log.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/pack_builder.h"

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
      // Cell keys stay unique up to ten columns and rows (the sources' size).
      EXPECT_LE(level->gridSize.x, 10) << "level " << level->level;
      EXPECT_LE(level->gridSize.y, 10) << "level " << level->level;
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

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every pack has its source and is what the source builds, byte for byte,
// and the checker finds it clean.
TEST(ContentLevels, EveryPackIsBuiltFromItsSourceAndChecksClean) {
  const fs::path content = KELVASH_CONTENT_DIR;
  std::set<std::string> sources, packs;
  for (const auto& entry : fs::directory_iterator(content / "levels"))
    if (entry.path().extension() == ".json") sources.insert(entry.path().stem().string());
  for (const auto& entry : fs::directory_iterator(content / "Assets/Data/Levels"))
    if (entry.path().extension() == ".asset") packs.insert(entry.path().stem().string());
  EXPECT_EQ(packs, sources);
  for (const auto& locale : sources) {
    SCOPED_TRACE(locale);
    const auto built = kelvash::game::BuildPack(Read(content / "levels" / (locale + ".json")));
    ASSERT_TRUE(built.ok()) << built.errors.front();
    for (const auto& warning : built.warnings) ADD_FAILURE() << warning;
    EXPECT_TRUE(built.pack == Read(content / "Assets/Data/Levels" / (locale + ".asset")))
        << "the pack differs from what content/levels/" << locale << ".json builds; build and commit it";
    std::ostringstream out;
    EXPECT_EQ(kelvash::game::RunPackCheck(content / "Assets/Data/Levels" / (locale + ".asset"), content, out), 0)
        << out.str();
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
