// Level packs.
//  - The game's load of the largest bundled pack (read and check every level,
//    what start-up does) against parsing the same bytes as plain JSON.
//    Goal: the load within 1.5x of the plain parse. The same for a
//    1,000-level pack.
//  - Building a 1,000-level pack from its source (every crossword laid out,
//    buttons drawn). Goal: under 2 s on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/pack_builder.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bundled pack with the most bytes.
const std::pair<std::string, std::string>& LargestPack() {
  static const auto largest = [] {
    std::pair<std::string, std::string> best;
    for (const auto& entry : fs::directory_iterator(fs::path(KELVASH_CONTENT_DIR) / "Assets/Data/Levels")) {
      if (entry.path().extension() != ".asset") continue;
      auto bytes = Read(entry.path());
      if (bytes.size() > best.second.size()) best = {entry.path().filename().string(), std::move(bytes)};
    }
    return best;
  }();
  return largest;
}

// The shipped English pack, its levels repeated and renumbered to 1,000.
const std::string& BigPack() {
  static const std::string bytes = [] {
    auto pack = nlohmann::ordered_json::parse(Read(fs::path(KELVASH_CONTENT_DIR) / "Assets/Data/Levels/en.asset"));
    auto levels = pack["levels"];
    nlohmann::ordered_json big = nlohmann::ordered_json::array();
    for (int i = 0; i < 1000; ++i) {
      auto level = levels[static_cast<std::size_t>(i) % levels.size()];
      level["level"] = i + 1;
      big.push_back(level);
    }
    pack["levels"] = big;
    return pack.dump();
  }();
  return bytes;
}

// A 1,000-level source: the French source's levels (none pinned) over and over.
const std::string& BigSource() {
  static const std::string bytes = [] {
    auto source = nlohmann::ordered_json::parse(Read(fs::path(KELVASH_CONTENT_DIR) / "levels/fr.json"));
    auto levels = source["levels"];
    nlohmann::ordered_json big = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < 1000; ++i) big.push_back(levels[i % levels.size()]);
    source["levels"] = big;
    return source.dump();
  }();
  return bytes;
}

void PlainParse(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Load(benchmark::State& state, const std::string& bytes, const std::string& label) {
  std::size_t playable = 0;
  for (auto _ : state) {
    auto pack = kelvash::game::LoadLevels(bytes, "bench");
    playable = 0;
    for (const auto& level : pack->levels) playable += level->skipped ? 0 : 1;
    benchmark::DoNotOptimize(pack);
  }
  if (playable == 0) state.SkipWithError("the pack has no playable level");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(label);
}

void BM_PlainJsonParse_LargestBundled(benchmark::State& state) { PlainParse(state, LargestPack().second); }
BENCHMARK(BM_PlainJsonParse_LargestBundled)->Unit(benchmark::kMicrosecond);

void BM_LoadLevels_LargestBundled(benchmark::State& state) {
  Load(state, LargestPack().second, LargestPack().first + "; goal: within 1.5x of BM_PlainJsonParse_LargestBundled");
}
BENCHMARK(BM_LoadLevels_LargestBundled)->Unit(benchmark::kMicrosecond);

void BM_PlainJsonParse(benchmark::State& state) { PlainParse(state, BigPack()); }
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);

void BM_LoadLevels(benchmark::State& state) {
  Load(state, BigPack(), "1,000 levels; goal: within 1.5x of BM_PlainJsonParse");
}
BENCHMARK(BM_LoadLevels)->Unit(benchmark::kMillisecond);

void BM_BuildPack1000(benchmark::State& state) {
  const auto& source = BigSource();
  for (auto _ : state) {
    auto built = kelvash::game::BuildPack(source);
    if (!built.ok()) {
      state.SkipWithError(built.errors.front().c_str());
      break;
    }
    benchmark::DoNotOptimize(built.pack);
  }
  state.SetLabel("1,000 levels from their source; goal: under 2 s");
}
BENCHMARK(BM_BuildPack1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
