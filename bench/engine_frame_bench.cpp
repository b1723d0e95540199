// One headless frame of a busy scene: 2,000 objects, 500 of them tweening.
// The goal is a frame well under 100 µs on one core, and within 2x of plain
// loops that make the same calls on as many heap objects (the "vs_plain"
// counter, measured in the same run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/easing.h"
#include "engine/graphics.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kTweens = 500;
constexpr float kDt = 1.0f / 300;

// A typical light per-frame component (a counter widget, a blinking cursor).
class Spinner : public engine::Component {
 public:
  void Update() override { angle += 90.0f * world().time().deltaTime; }
  float angle = 0;
};

void BuildBusyScene(engine::World& world) {
  world.RegisterScene("Busy", [](engine::World& w) {
    auto* board = w.CreateObject("Board");
    for (int i = 0; i < kObjects; ++i) {
      auto* cell = w.CreateObject("Cell", board);
      cell->transform.localPosition = {static_cast<float>(i % 40), static_cast<float>(i / 40), 0};
      cell->AddComponent<engine::SpriteRenderer>();
      if (i % 10 == 0) cell->AddComponent<Spinner>();
    }
  });
  world.LoadSceneNow("Busy");
  const auto& cells = world.FindObject("Board")->children();
  for (int i = 0; i < kTweens; ++i) {
    auto* cell = cells[static_cast<size_t>(i) * 4].get();
    switch (i % 4) {
      case 0: engine::tween::MoveLocalY(cell, 3, 0.7f).SetEase(engine::Ease::InOutQuart).SetLoopPingPong(0); break;
      case 1: engine::tween::Scale(cell, {1.2f, 1.2f, 1}, 0.4f).SetEase(engine::Ease::OutBack).SetLoopPingPong(0); break;
      case 2: engine::tween::Alpha(cell, 0.2f, 0.5f).SetLoopPingPong(0); break;
      case 3: engine::tween::RotateAround(cell, {0, 1, 0}, 180, 0.6f).SetEase(engine::Ease::InOutSine).SetLoopPingPong(0); break;
    }
  }
}

// The same work written as plain loops: the objects on the heap, one virtual
// Update per spinner reading the frame's time, and per tween the time step,
// the ping-pong leg, the easing call and the write into its object.
struct PlainObject {
  engine::Transform transform;
  engine::Color color{};
};
struct PlainClock {
  float deltaTime = 0;
};
class PlainUpdatable {
 public:
  virtual ~PlainUpdatable() = default;
  virtual void Update() = 0;
};
class PlainSpinner : public PlainUpdatable {
 public:
  explicit PlainSpinner(const PlainClock& clock) : clock_(clock) {}
  void Update() override { angle += 90.0f * clock_.deltaTime; }
  float angle = 0;

 private:
  const PlainClock& clock_;
};
struct PlainTween {
  int kind;
  PlainObject* object;
  engine::Vec3 from, to;
  float from1, to1, duration, elapsed = 0;
  engine::Ease ease;
};

class PlainFrame {
 public:
  PlainFrame() {
    for (int i = 0; i < kObjects; ++i) {
      objects_.push_back(std::make_unique<PlainObject>());
      objects_.back()->transform.localPosition = {static_cast<float>(i % 40), static_cast<float>(i / 40), 0};
      if (i % 10 == 0) spinners_.push_back(std::make_unique<PlainSpinner>(clock_));
    }
    for (int i = 0; i < kTweens; ++i) {
      PlainObject* o = objects_[static_cast<size_t>(i) * 4].get();
      auto& t = *tweens_.emplace_back(std::make_unique<PlainTween>());
      t.kind = i % 4;
      t.object = o;
      switch (t.kind) {
        case 0: t.from1 = o->transform.localPosition.y, t.to1 = 3, t.duration = 0.7f, t.ease = engine::Ease::InOutQuart; break;
        case 1: t.from = o->transform.localScale, t.to = {1.2f, 1.2f, 1}, t.duration = 0.4f, t.ease = engine::Ease::OutBack; break;
        case 2: t.from1 = o->color.a, t.to1 = 0.2f, t.duration = 0.5f, t.ease = engine::Ease::Linear; break;
        case 3: t.from = o->transform.localEulerAngles, t.to = {0, 1, 0}, t.to1 = 180, t.duration = 0.6f,
                t.ease = engine::Ease::InOutSine; break;
      }
    }
  }

  void Step(float dt) {
    clock_.deltaTime = dt;
    for (auto& s : spinners_) s->Update();
    for (auto& tp : tweens_) {
      PlainTween& t = *tp;
      t.elapsed += dt;
      float legs = t.elapsed / t.duration;
      int leg = static_cast<int>(legs);
      float x = legs - static_cast<float>(leg);
      float p = engine::Evaluate(t.ease, leg % 2 == 0 ? x : 1 - x);
      engine::Transform& tr = t.object->transform;
      switch (t.kind) {
        case 0: tr.localPosition.y = t.from1 + (t.to1 - t.from1) * p; break;
        case 1: tr.localScale = engine::Vec3::Lerp(t.from, t.to, p); break;
        case 2: t.object->color.a = t.from1 + (t.to1 - t.from1) * p; break;
        case 3: tr.localEulerAngles = t.from + t.to * (t.to1 * p); break;
      }
    }
  }

  float Checksum() const { return spinners_.empty() ? 0 : static_cast<PlainSpinner&>(*spinners_[0]).angle; }

 private:
  PlainClock clock_;
  std::vector<std::unique_ptr<PlainObject>> objects_;
  std::vector<std::unique_ptr<PlainUpdatable>> spinners_;
  std::vector<std::unique_ptr<PlainTween>> tweens_;
};

// Seconds per frame of `step`, over blocks of frames.
template <class Step>
double SecondsPerFrame(Step&& step, int frames) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_EngineFrame(benchmark::State& state) {
  engine::World world;
  BuildBusyScene(world);
  world.RunFrames(10, kDt);  // past every start
  for (auto _ : state) world.Step(kDt);
  state.counters["tweens"] = static_cast<double>(world.tweens().size());

  // The baseline, timed in turns with the engine so both see the same machine.
  PlainFrame plain;
  double engineTime = 0, plainTime = 0;
  for (int round = 0; round < 20; ++round) {
    engineTime += SecondsPerFrame([&] { world.Step(kDt); }, 100);
    plainTime += SecondsPerFrame([&] { plain.Step(kDt); }, 100);
  }
  benchmark::DoNotOptimize(plain.Checksum());
  state.counters["plain_us"] = plainTime / 20 * 1e6;
  state.counters["vs_plain"] = plainTime > 0 ? engineTime / plainTime : 0;
  state.SetLabel("goal: under 100 us a frame, vs_plain at most 2");
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainLoops(benchmark::State& state) {
  PlainFrame plain;
  for (auto _ : state) plain.Step(kDt);
  benchmark::DoNotOptimize(plain.Checksum());
}
BENCHMARK(BM_PlainLoops)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
