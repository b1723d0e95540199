// One frame's worth of easing: 500 live tweens, each with its own curve and
// progress. The baseline is the plain linear interpolation the curves replace;
// the figure to watch is the ratio of the two.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "engine/easing.h"

namespace {

constexpr std::size_t kTweens = 500;

struct Frame {
  std::array<engine::Ease, kTweens> eases{};
  std::array<float, kTweens> progress{};
};

Frame MakeFrame() {
  Frame frame;
  for (std::size_t i = 0; i < kTweens; ++i) {
    frame.eases[i] = static_cast<engine::Ease>(i % 16);  // every curve, mixed
    frame.progress[i] = static_cast<float>((i * 37) % 1000) / 1000.0f;
  }
  return frame;
}

void BM_LinearBaseline(benchmark::State& state) {
  const Frame frame = MakeFrame();
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < kTweens; ++i) sum += frame.progress[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_LinearBaseline);

void BM_EvaluateMixedCurves(benchmark::State& state) {
  const Frame frame = MakeFrame();
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < kTweens; ++i) sum += engine::Evaluate(frame.eases[i], frame.progress[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_EvaluateMixedCurves);

}  // namespace

BENCHMARK_MAIN();
