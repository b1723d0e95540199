// The board of a 17 x 17 level with 40 words whose cells share no key: its
// build (goal: under 200 us) and one frame while every cell animates (goal:
// under 50 us).
#include <benchmark/benchmark.h>

#include <random>

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/levels.h"

namespace {

// Words laid across the rows, two or three to a row, with a free cell
// between them; placements whose keys collide are drawn again.
std::shared_ptr<Level> BigLevel() {
  // The fixed seed gives the same level on every run, so timings can be compared between runs.
  std::mt19937 random(17);
  // Each retry draws on from the same generator; seeding it anew inside the loop would repeat a
  // rejected layout for ever.
  for (;;) {
    auto level = std::make_shared<Level>();
    level->level = 1;
    level->gridSize = {17, 17};
    int made = 0;
    for (int y = 0; y < 17 && made < 40; ++y) {
      int x = 0;
      while (made < 40) {
        const int length = 3 + static_cast<int>(random() % 3);
        // This looks at the letters only; the number added below makes the word longer, so the
        // whole word is checked again. At x = 12 four letters end at 16 and pass, but with a
        // two-digit number they end at 18, and the row is closed.
        if (x + length > 17) break;
        std::string word;
        for (int i = 0; i < length; ++i) word += static_cast<char>('A' + random() % 26);
        word += std::to_string(made);  // distinct texts
        const int cells = static_cast<int>(word.size());
        if (x + cells > 17) break;
        level->words.push_back(std::make_shared<WordData>(WordData{word, word, {x, y}, false, "h"}));
        ++made;
        x += cells + 1;
      }
    }
    // Two words in each of the 17 rows make only 34, so a layout can run out of rows before it has
    // 40 and is then dropped.
    if (made == 40 && !kelvash::game::CheckLevel(*level, 1)) return level;
  }
}

struct Board {
  engine::World world;
  std::shared_ptr<kelvash::core::LevelDataVariable> data = std::make_shared<kelvash::core::LevelDataVariable>();
  kelvash::serialization::SaveData save;
  CrosswordField* field = nullptr;

  // Only registers the scene: field stays null until LoadSceneNow runs the lambda. The lambda
  // holds this, so a Board must stay at one address for as long as its world may load the scene.
  explicit Board(std::shared_ptr<Level> level) {
    save.currentLocale = "en";
    auto state = std::make_shared<GameData>();
    state->ParseFromSavedData(level, save);
    data->SetValue(state);
    world.RegisterScene("Game", [this](engine::World& w) {
      auto* board = w.CreateObject("Board");
      auto* camera = w.CreateObject("Camera", board)->AddComponent<engine::Camera>();
      field = board->AddComponent<CrosswordField>([&](CrosswordField& f) {
        f.Camera = camera->RefTo<engine::Camera>();
        f.gameData = data;
        f.cellTemplate = [](engine::GameObject* parent) {
          auto* o = parent->world().CreateObject("Cell", parent);
          auto* bg = o->AddComponent<engine::SpriteRenderer>();
          auto* letter = parent->world().CreateObject("Letter", o)->AddComponent<engine::Text>();
          return o->AddComponent<FieldCell>([&](FieldCell& c) {
            c.BgImage = bg->RefTo<engine::SpriteRenderer>();
            c.LetterText = letter->RefTo<engine::Text>();
          });
        };
        f.highlighterTemplate = [](engine::GameObject* parent) {
          auto* o = parent->world().CreateObject("Strip", parent);
          auto* sprite = o->AddComponent<engine::SpriteRenderer>();
          o->AddComponent<engine::TapCollider>();
          return o->AddComponent<WordHighlighter>(
              [&](WordHighlighter& h) { h.renderer = sprite->RefTo<engine::SpriteRenderer>(); });
        };
      });
    });
  }
};

// Times the scene load and the first step. Making the Board, which parses the level into game
// data, and tearing it down happen while the timer is paused.
void BM_BoardBuild(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  auto level = BigLevel();
  std::size_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto board = std::make_unique<Board>(level);
    state.ResumeTiming();
    board->world.LoadSceneNow("Game");
    board->world.Step(1.0f / 60);  // the build runs at the board's start
    state.PauseTiming();
    // Read before the reset below destroys the field. The count takes in the direct children of
    // the board, with the camera among them.
    cells = board->field->gameObject()->children().size();
    board.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(cells);
  state.SetLabel("goal: under 200 us");
}
BENCHMARK(BM_BoardBuild)->Unit(benchmark::kMicrosecond);

void BM_FrameWithEveryCellAnimating(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  Board board(BigLevel());
  board.world.LoadSceneNow("Game");
  board.world.Step(1.0f / 60);
  int animated = 0;
  // BigLevel's words share no cell, so each cell is met once and gets one tween.
  for (auto& [word, cells] : board.field->wordsCells) {
    for (auto* cell : cells) {
      cell->gameObject()->SetActive(true);
      // A one-way tween of 0.4 s would be over after 120 steps of 1/300 s, and later iterations
      // would time a still board.
      engine::tween::Scale(cell->gameObject(), {1.2f, 1.2f, 1}, 0.4f).SetEase(engine::Ease::OutBack).SetLoopPingPong(0);
      ++animated;
    }
  }
  board.world.Step(1.0f / 60);
  for (auto _ : state) board.world.Step(1.0f / 300);
  state.counters["cells"] = animated;
  state.SetLabel("goal: under 50 us");
}
BENCHMARK(BM_FrameWithEveryCellAnimating)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
