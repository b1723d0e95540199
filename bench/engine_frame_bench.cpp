// One headless frame of a busy scene: 2,000 objects, 500 of them tweening.
// The goal is a frame well under 100 µs on one core.
#include <benchmark/benchmark.h>

#include "engine/graphics.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

// A typical light per-frame component (a counter widget, a blinking cursor).
class Spinner : public engine::Component {
 public:
  void Update() override { angle += 90.0f * world().time().deltaTime; }
  float angle = 0;
};

void BuildBusyScene(engine::World& world) {
  world.RegisterScene("Busy", [](engine::World& w) {
    auto* board = w.CreateObject("Board");
    for (int i = 0; i < 2000; ++i) {
      auto* cell = w.CreateObject("Cell", board);
      cell->transform.localPosition = {static_cast<float>(i % 40), static_cast<float>(i / 40), 0};
      cell->AddComponent<engine::SpriteRenderer>();
      if (i % 10 == 0) cell->AddComponent<Spinner>();
    }
  });
  world.LoadSceneNow("Busy");
  const auto& cells = world.FindObject("Board")->children();
  for (int i = 0; i < 500; ++i) {
    auto* cell = cells[static_cast<size_t>(i) * 4].get();
    switch (i % 4) {
      case 0: engine::tween::MoveLocalY(cell, 3, 0.7f).SetEase(engine::Ease::InOutQuart).SetLoopPingPong(0); break;
      case 1: engine::tween::Scale(cell, {1.2f, 1.2f, 1}, 0.4f).SetEase(engine::Ease::OutBack).SetLoopPingPong(0); break;
      case 2: engine::tween::Alpha(cell, 0.2f, 0.5f).SetLoopPingPong(0); break;
      case 3: engine::tween::RotateAround(cell, {0, 1, 0}, 180, 0.6f).SetEase(engine::Ease::InOutSine).SetLoopPingPong(0); break;
    }
  }
}

void BM_EngineFrame(benchmark::State& state) {
  engine::World world;
  BuildBusyScene(world);
  world.RunFrames(10, 1.0f / 300);  // past every start
  for (auto _ : state) world.Step(1.0f / 300);
  state.counters["tweens"] = static_cast<double>(world.tweens().size());
  state.SetLabel("goal: under 100 us a frame");
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
