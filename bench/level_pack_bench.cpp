// Loading a 1,000-level pack (read and check every level) against parsing the
// same bytes as plain JSON. Goal: the load within 1.5x of the plain parse.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "kelvash/game/levels.h"

namespace {

// The shipped English pack, its levels repeated and renumbered to 1,000.
const std::string& BigPack() {
  static const std::string bytes = [] {
    std::ifstream in(std::string(KELVASH_CONTENT_DIR) + "/Assets/Data/Levels/en.asset");
    std::stringstream s;
    s << in.rdbuf();
    auto pack = nlohmann::ordered_json::parse(s.str());
    auto levels = pack["levels"];
    nlohmann::ordered_json big = levels;
    big.clear();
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

void BM_PlainJsonParse(benchmark::State& state) {
  const auto& bytes = BigPack();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);

void BM_LoadLevels(benchmark::State& state) {
  const auto& bytes = BigPack();
  std::size_t levels = 0;
  for (auto _ : state) {
    auto pack = kelvash::game::LoadLevels(bytes, "bench");
    levels = pack->levels.size();
    benchmark::DoNotOptimize(pack);
  }
  if (levels != 1000) state.SkipWithError("the pack lost levels");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetLabel("goal: within 1.5x of BM_PlainJsonParse");
}
BENCHMARK(BM_LoadLevels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
namespace {
void BM_ParseOnly(benchmark::State& state) {
  const auto& bytes = BigPack();
  for (auto _ : state) benchmark::DoNotOptimize(kelvash::game::ParseLevels(bytes));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
}
