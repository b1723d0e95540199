// Unloading a scene and destroying objects, against freeing the same
// allocations (the objects, their names, components and lists) in the same
// run. Goal: unloading 20,000 objects within 2x of freeing them, measured in
// turn within one loop; both grow linearly (the per-object figures of 2,000
// and 20,000 match).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/graphics.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

constexpr int kRowLength = 50;  // objects under each root
constexpr int kTweenEvery = 40;

// A board of `count` cells in rows, each with a sprite, one in 40 tweening.
void RegisterBoard(engine::World& world, int count) {
  world.RegisterScene("Board", [count](engine::World& w) {
    engine::GameObject* row = nullptr;
    for (int i = 0; i < count; ++i) {
      if (i % kRowLength == 0) row = w.CreateObject("Row");
      w.CreateObject("Cell", row)->AddComponent<engine::SpriteRenderer>();
    }
  });
  world.RegisterScene("Empty", [](engine::World&) {});
}

void StartTweens(engine::World& world) {
  int i = 0;
  for (auto& row : world.activeScene()->roots())
    for (auto& cell : row->children())
      if (i++ % kTweenEvery == 0) engine::tween::MoveLocalY(cell.get(), 1, 0.5f).SetLoopPingPong(0);
}

void BM_UnloadScene(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  engine::World world;
  RegisterBoard(world, count);
  for (auto _ : state) {
    state.PauseTiming();
    world.LoadSceneNow("Board");
    StartTweens(world);
    state.ResumeTiming();
    world.LoadSceneNow("Empty");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UnloadScene)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The board's cells, to be destroyed one by one.
void CollectCells(engine::World& world, std::vector<engine::GameObject*>& cells) {
  cells.clear();
  for (auto& row : world.activeScene()->roots())
    for (auto& cell : row->children()) cells.push_back(cell.get());
}

void BM_DestroyObjects(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  engine::World world;
  RegisterBoard(world, count);
  std::vector<engine::GameObject*> cells;
  for (auto _ : state) {
    state.PauseTiming();
    world.LoadSceneNow("Board");
    StartTweens(world);
    CollectCells(world, cells);
    state.ResumeTiming();
    for (auto* cell : cells) world.Destroy(cell);
    world.Step(1.0f / 60);  // destruction happens at the end of the frame
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DestroyObjects)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same allocations as the board, made and freed without the engine: per
// cell an object with its name, a component and the list holding it; per row
// an object with its name and the list of its cells.
struct Block {
  std::shared_ptr<std::array<char, sizeof(engine::GameObject)>> object;
  std::string name;
  std::vector<std::shared_ptr<std::array<char, sizeof(engine::SpriteRenderer)>>> components;
  std::vector<std::shared_ptr<Block>> children;
};

std::vector<std::shared_ptr<Block>> MakeBlocks(int count) {
  std::vector<std::shared_ptr<Block>> roots;
  std::shared_ptr<Block> row;
  for (int i = 0; i < count; ++i) {
    if (i % kRowLength == 0) {
      row = roots.emplace_back(std::make_shared<Block>());
      row->object = std::make_shared<std::array<char, sizeof(engine::GameObject)>>();
      row->name = "Row";
    }
    auto& cell = *row->children.emplace_back(std::make_shared<Block>());
    cell.object = std::make_shared<std::array<char, sizeof(engine::GameObject)>>();
    cell.name = "Cell";
    cell.components.push_back(std::make_shared<std::array<char, sizeof(engine::SpriteRenderer)>>());
  }
  return roots;
}

void BM_FreeAllocations(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<Block>> roots;
  for (auto _ : state) {
    state.PauseTiming();
    roots = MakeBlocks(count);
    state.ResumeTiming();
    roots.clear();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FreeAllocations)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Both in turn within one loop, so the machine's drift over the run (other
// programs, the heap's state after the benchmarks before) falls on both
// alike; the ratio counter is the figure. `prepare` runs untimed after the
// board is loaded, `remove` is timed.
template <class Prepare, class Remove>
void TimeAgainstFreeing(benchmark::State& state, Prepare prepare, Remove remove) {
  const int count = static_cast<int>(state.range(0));
  engine::World world;
  RegisterBoard(world, count);
  using Clock = std::chrono::steady_clock;
  Clock::duration engineTime{}, freeTime{};
  for (auto _ : state) {
    world.LoadSceneNow("Board");
    StartTweens(world);
    prepare(world);
    const auto t0 = Clock::now();
    remove(world);
    const auto t1 = Clock::now();
    auto blocks = MakeBlocks(count);
    const auto t2 = Clock::now();
    blocks.clear();
    const auto t3 = Clock::now();
    engineTime += t1 - t0;
    freeTime += t3 - t2;
  }
  state.counters["ratio"] = std::chrono::duration<double>(engineTime).count() /
                            std::chrono::duration<double>(freeTime).count();
}

void BM_UnloadAgainstFreeing(benchmark::State& state) {
  TimeAgainstFreeing(
      state, [](engine::World&) {}, [](engine::World& world) { world.LoadSceneNow("Empty"); });
}
BENCHMARK(BM_UnloadAgainstFreeing)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DestroyAgainstFreeing(benchmark::State& state) {
  std::vector<engine::GameObject*> cells;
  TimeAgainstFreeing(
      state,
      [&](engine::World& world) { CollectCells(world, cells); },
      [&](engine::World& world) {
        for (auto* cell : cells) world.Destroy(cell);
        world.Step(1.0f / 60);  // destruction happens at the end of the frame
      });
}
BENCHMARK(BM_DestroyAgainstFreeing)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: a log keeps no escape codes before the lines
  // printed after the table.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  std::map<std::string, double> perIteration;  // milliseconds
  std::map<std::string, double> ratios;        // of the interleaved runs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0 && r.run_type == Run::RT_Iteration) perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
      if (auto it = r.counters.find("ratio"); it != r.counters.end() && r.run_type == Run::RT_Iteration)
        ratios[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    auto it = perIteration.find(name);
    return it == perIteration.end() ? 0 : it->second;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double freeSmall = reporter.Get("BM_FreeAllocations/2000"), freeLarge = reporter.Get("BM_FreeAllocations/20000");
  const std::pair<const char*, const char*> kinds[] = {{"BM_UnloadScene", "BM_UnloadAgainstFreeing"},
                                                       {"BM_DestroyObjects", "BM_DestroyAgainstFreeing"}};
  for (const auto& [what, interleaved] : kinds) {
    double small = reporter.Get(std::string(what) + "/2000"), large = reporter.Get(std::string(what) + "/20000");
    const auto ratio = reporter.ratios.find(interleaved);
    if (large > 0 && freeLarge > 0 && ratio != reporter.ratios.end())
      std::printf("%s of 20000 objects: %.2f ms, freeing the same allocations %.2f ms: %.2fx separately, %.2fx "
                  "interleaved (goal: at most 2x interleaved: %s)\n",
                  what + 3, large, freeLarge, large / freeLarge, ratio->second, ratio->second <= 2 ? "held" : "MISSED");
    if (small > 0 && large > 0 && freeSmall > 0)
      std::printf("%s growth from 2000 to 20000 objects: %.1fx (freeing: %.1fx; linear: 10x)\n", what + 3,
                  large / small, freeLarge / freeSmall);
  }
  benchmark::Shutdown();
  return 0;
}
