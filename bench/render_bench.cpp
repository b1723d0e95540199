// One rendered frame of a busy screen (a full 10x10 board of cells, 20
// texts, a picture) through the SDL2 backend, against the very same draw
// calls made directly with SDL in the same run. Needs a display: starts its
// own Xvfb when DISPLAY is unset, and skips when there is none to start.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/sdl2_renderer.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/shapes.h"
#include "engine/world.h"

// Times one shared scene in several ways and prints how the times compare. main finds or starts a
// display, Open makes the window, the SDL renderer, the backend and the world, and g_setup hands
// that one set to the benchmarks. Since they share it, a benchmark that moves objects or turns
// them on puts them back before it returns. RatioReporter keeps the times by benchmark name while
// the usual table is printed, and main looks those names up for its ratios. The teardown runs from
// the backend down to the display.
extern char** environ;

namespace {

constexpr int kWidth = 720, kHeight = 1280;

// --- a display of our own -------------------------------------------------

pid_t g_xvfb = -1;

// Tries the program in each folder of PATH, cut at the colons. In "/usr/bin:/bin" the pieces start
// at 0 and 9; the next start, 14, is past the size of 13 and ends the loop.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find(':', start);
    // The last piece has no colon after it. Left at npos, end + 1 would wrap to 0 and the search
    // would begin again without end.
    if (end == std::string::npos) end = p.size();
    if (access((p.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// False when there is no display and none can be started.
bool EnsureDisplay() {
  // A display that is already set is taken as it is. g_xvfb then stays -1, so StopDisplay leaves
  // that display alone.
  if (std::getenv("DISPLAY")) return true;
  if (!OnPath("Xvfb")) return false;
  // Takes the first number from 120 up that has neither a socket nor a lock file: with a socket
  // for 120 and a lock for 121, it is 122.
  int n = 120;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
    ++n;
  std::string display = ":" + std::to_string(n);
  // The screen of 1280 x 1400 has room for the whole 720 x 1280 window.
  std::vector<std::string> args = {"Xvfb", display, "-screen", "0", "1280x1400x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, hence the reference: pointers into loop copies
  // would dangle. args must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's own output goes to /dev/null, so that it does not mix with the benchmark table.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // A started process is not yet a server that answers, so this waits for its socket, at most 100
  // times 50 ms, or about 5 s. DISPLAY is set only once the socket is there, in time for SDL_Init.
  for (int i = 0; i < 100; ++i) {
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      setenv("DISPLAY", display.c_str(), 1);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Ends only a server started here. The guard matters because kill takes a pid of -1 as every
// process it may signal, and 0 as the whole process group. waitpid then collects the ended child,
// and the reset to -1 turns a second call into nothing.
void StopDisplay() {
  if (g_xvfb <= 0) return;
  kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
  g_xvfb = -1;
}

// --- the busy screen ------------------------------------------------------

struct Setup {
  // The two SDL pointers are plain handles that main destroys by hand, while the backend and the
  // world are owned here.
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<app::SdlRenderer> renderer;
  std::unique_ptr<engine::World> world;
  std::string driver;
};

// The benchmark functions receive nothing but their state, so the shared setup reaches them
// through this pointer. It is set only while main runs them.
Setup* g_setup = nullptr;

void BuildScene(engine::World& w) {
  w.RegisterScene("Busy", [](engine::World& world) {
    auto* camera = world.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>([](engine::Camera& c) { c.orthographicSize = 8; });
    auto tile = std::make_shared<engine::Sprite>(engine::Sprite{"tile", "showcase/tile.png", 150});
    auto* board = world.CreateObject("Board");
    board->transform.localPosition = {0, -2.5f, 0};
    for (int i = 0; i < 100; ++i) {
      auto* cell = world.CreateObject("Cell", board);
      // i % 10 is the column and i / 10, a whole-number division, the row; 4.5 centres the grid on
      // the board. Cell 37 is in column 7, row 3, at {2.2, 1.32}.
      cell->transform.localPosition = {(i % 10 - 4.5f) * 0.88f, (4.5f - i / 10) * 0.88f, 0};
      cell->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
        r.sprite = tile;
        // Red rises with the column and blue falls with the row, so no two cells have the same
        // tint, although all use one sprite.
        r.color = {0.5f + 0.05f * (i % 10), 0.7f, 0.9f - 0.05f * (i / 10), 1};
      });
      cell->AddComponent<engine::TapCollider>();
    }
    auto* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* picture = world.CreateObject("Picture", canvas);
    picture->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
      r.anchorMin = r.anchorMax = {0.5f, 1};
      r.pivot = {0.5f, 1};
      r.anchoredPosition = {0, -20};
      r.sizeDelta = {420, 280};
    });
    picture->AddComponent<engine::Image>([](engine::Image& i) {
      i.sprite = std::make_shared<engine::Sprite>(engine::Sprite{"landscape", "showcase/landscape.jpg"});
    });
    const char* words[] = {"Level 12", "Coins: 250", "Indice", "Слово", "كلمة", "ことば", "Hint", "Next"};
    for (int i = 0; i < 20; ++i) {
      auto* o = world.CreateObject("Text", canvas);
      o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
        r.anchorMin = r.anchorMax = {0, 1};
        r.pivot = {0, 1};
        // Two columns 360 apart and ten rows 36 apart: text 7 is in column 1, row 3, at {380,
        // -428}.
        r.anchoredPosition = {20.0f + (i % 2) * 360, -320.0f - (i / 2) * 36};
        r.sizeDelta = {340, 34};
      });
      o->AddComponent<engine::Text>([&](engine::Text& t) {
        // The number makes all twenty strings differ, even where a word comes round again: texts 0
        // and 8 are "Level 12 0" and "Level 12 8". So no text can be drawn with another's texture.
        t.text = std::string(words[i % 8]) + " " + std::to_string(i);
        t.fontSize = 28;
        t.alignment = engine::TextAlign::Left;
      });
    }
    // Forty buttons over the same screen, off until their benchmark turns them on.
    auto* buttons = world.CreateObject("Buttons");
    buttons->AddComponent<engine::Canvas>([](engine::Canvas& c) { c.sortingOrder = 1; });
    for (int i = 0; i < 40; ++i) {
      auto* o = world.CreateObject("Button", buttons);
      o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
        r.anchorMin = r.anchorMax = {0, 1};
        r.pivot = {0, 1};
        r.anchoredPosition = {10.0f + (i % 4) * 176, -330.0f - (i / 4) * 90};
        r.sizeDelta = {166, 80};
      });
      // No sprite is set here; BM_ButtonsFrame gives the buttons one before it turns them on.
      o->AddComponent<engine::Image>([&](engine::Image& im) { im.color = {1, 0.84f, 0.35f, 1}; });
    }
    buttons->SetActive(false);
  });
  w.LoadSceneNow("Busy");
  w.RunFrames(3);
}

// Stops at the first window or renderer step that fails, and main then prints SDL's error. The
// order is fixed: the backend is made on the SDL renderer, and the scene is built in a world that
// already knows the content folder, since its sprites name their files relative to it.
bool Open(Setup& s) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  TTF_Init();
  s.window = SDL_CreateWindow("render bench", 0, 0, kWidth, kHeight, 0);
  if (!s.window) return false;
  // No vsync is asked for, so that a present need not wait for the screen's next refresh.
  s.sdl = SDL_CreateRenderer(s.window, -1, 0);  // SDL's default renderer
  if (!s.sdl) return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(s.sdl, &info) == 0) s.driver = info.name;
  s.renderer = std::make_unique<app::SdlRenderer>(s.sdl);
  s.world = std::make_unique<engine::World>();
  s.world->application().SetContentPath(KELVASH_CONTENT_DIR);
  BuildScene(*s.world);
  return true;
}

// The view is as large as the window, so BM_DirectSdlFrame can use the draw list's rectangles as
// window coordinates.
app::Viewport FullView() { return app::Viewport::Fit(kWidth, kHeight, {kWidth, kHeight}); }

void BM_BackendFrame(benchmark::State& state) {
  Setup& s = *g_setup;
  bool present = state.range(0) != 0;
  s.renderer->Render(*s.world, FullView());  // warm the caches
  for (auto _ : state) {
    s.renderer->Render(*s.world, FullView());
    // SDL may queue draw calls, so each iteration has to end with a present or a flush; otherwise
    // part of the drawing would not be timed. The flush runs the queue without showing the
    // picture.
    if (present) SDL_RenderPresent(s.sdl);
    else SDL_RenderFlush(s.sdl);
  }
  state.counters["draws"] = static_cast<double>(s.renderer->lastFrame().items.size());
  state.counters["text_renders"] = s.renderer->texts().renders();
}
// The process's CPU time also counts work done on other threads, such as a graphics driver's. The
// argument's name and this setting become part of the benchmark's name,
// "BM_BackendFrame/present:1/process_time", by which main finds the result.
BENCHMARK(BM_BackendFrame)->Arg(1)->ArgName("present")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The busy frame with forty buttons over it: stretched pictures (the
// baseline) or rounded rectangles drawn at their size.
void BM_ButtonsFrame(benchmark::State& state) {
  Setup& s = *g_setup;
  engine::GameObject* buttons = nullptr;  // off, so no search finds it
  for (auto& root : s.world->activeScene()->roots())
    if (root->name() == "Buttons") buttons = root.get();
  auto picture = std::make_shared<engine::Sprite>(engine::Sprite{"tile", "showcase/tile.png"});
  auto shape = engine::shapes::RoundedRect(18);
  // Argument 1 gives the rounded shape and 0 the picture. All buttons are set on every run, so
  // what an earlier run left on them does not matter.
  for (auto& child : buttons->children())
    child->GetComponent<engine::Image>()->sprite = state.range(0) != 0 ? shape : picture;
  buttons->SetActive(true);
  s.renderer->Render(*s.world, FullView());  // warm the caches
  for (auto _ : state) {
    s.renderer->Render(*s.world, FullView());
    SDL_RenderPresent(s.sdl);
  }
  // The benchmarks that follow use the same scene and would otherwise draw or lay out forty more
  // items. The count below still has the buttons in it, as lastFrame holds the last rendered
  // frame.
  buttons->SetActive(false);
  state.counters["draws"] = static_cast<double>(s.renderer->lastFrame().items.size());
}
BENCHMARK(BM_ButtonsFrame)->Arg(0)->Arg(1)->ArgName("drawn")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The backend's own share of a frame: laying out and sorting what is drawn.
// Still, the list reads what the last frame kept; moving, the board and one
// text move every frame (a tween's work), so the hundred cells, their tap
// boxes and the text are placed again each time.
void BM_DrawListBuild(benchmark::State& state) {
  Setup& s = *g_setup;
  const bool moving = state.range(0) != 0;
  engine::GameObject* board = nullptr;
  engine::RectTransform* text = nullptr;
  for (auto& root : s.world->activeScene()->roots()) {
    if (root->name() == "Board") board = root.get();
    // BuildScene adds the texts to the canvas after the picture, so the last child is a text.
    if (root->name() == "Canvas") text = root->children().back()->GetComponent<engine::RectTransform>();
  }
  const engine::Vec3 rest = board->transform.localPosition;
  const engine::Vec2 textRest = text->anchoredPosition;
  // One list serves all iterations. A new one in each would start with nothing kept from the frame
  // before, and the still case would measure something else.
  engine::DrawList list;
  int frame = 0;
  for (auto _ : state) {
    if (moving) {
      // Runs through 1/60 to 59/60 and back to 0, so the place differs from one frame to the next.
      // Each place is worked out from the resting one and does not drift: at frame 30 the board is
      // 0.5 to the side and the text is moved by 5.
      const float step = static_cast<float>(++frame % 60) / 60;
      board->transform.localPosition = {rest.x + step, rest.y, rest.z};
      text->anchoredPosition = {textRest.x, textRest.y + step * 10};
    }
    // The list asks for a picture's size in pixels through this callback, which answers from the
    // backend's images.
    list.Build(*s.world, {kWidth, kHeight}, [&](const engine::Sprite& sprite, engine::Vec2& px) {
      return s.renderer->images().SpriteSize(sprite, px);
    });
    benchmark::DoNotOptimize(list.items.data());
  }
  board->transform.localPosition = rest;
  text->anchoredPosition = textRest;
}
BENCHMARK(BM_DrawListBuild)->Arg(0)->Arg(1)->ArgName("moving")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The baseline of the build: plain loops over the same heap objects, in the
// same order, emitting the same items. Layout is the build's own work, so
// the baseline takes each item's rectangle as the last build left it; what
// remains between the two is the walk: finding what to draw and sorting it.
void BM_PlainDrawItems(benchmark::State& state) {
  Setup& s = *g_setup;
  engine::DrawList built;
  built.Build(*s.world, {kWidth, kHeight}, [&](const engine::Sprite& sprite, engine::Vec2& px) {
    return s.renderer->images().SpriteSize(sprite, px);
  });
  struct Source {
    engine::GameObject* object;
    const engine::Graphic* graphic;
    engine::DrawKind kind;
    engine::ScreenRect rect;
  };
  // Copied in the order of the finished list, so the timed loop has no sorting to do.
  std::vector<Source> sources;
  for (const auto& item : built.items) sources.push_back({item.object, item.graphic, item.kind, item.rect});
  std::vector<engine::DrawItem> items;
  for (auto _ : state) {
    // clear keeps the vector's memory, so after the first iteration the loop no longer allocates
    // for it.
    items.clear();
    for (const Source& src : sources) {
      // Everything copied was drawable when the list was built; the test stays in the loop because
      // the build has to read the same flags from the same objects.
      if (!src.object->activeInHierarchy() || !src.graphic->enabled()) continue;
      engine::DrawItem item;
      item.kind = src.kind;
      item.object = src.object;
      item.graphic = src.graphic;
      item.rect = src.rect;
      item.color = src.graphic->color;
      // The kind decides which class the graphic is cast to, so it has to be the one the list gave
      // for that graphic. A text keeps the item's default sprite.
      if (src.kind == engine::DrawKind::Image) item.sprite = static_cast<const engine::Image*>(src.graphic)->sprite.get();
      if (src.kind == engine::DrawKind::Sprite)
        item.sprite = static_cast<const engine::SpriteRenderer*>(src.graphic)->sprite.get();
      items.push_back(item);
    }
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_PlainDrawItems)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frame as hand-written SDL calls: textures and rectangles fixed in
// advance, nothing looked up or laid out.
void BM_DirectSdlFrame(benchmark::State& state) {
  Setup& s = *g_setup;
  bool present = state.range(0) != 0;
  struct Call {
    SDL_Texture* texture;
    SDL_FRect dst;
    SDL_Color color;
  };
  std::vector<Call> calls;
  // Fills lastFrame, from which the calls below are copied. Their textures still belong to the
  // backend, so the calls are good only as long as it keeps them.
  s.renderer->Render(*s.world, FullView());
  SDL_Texture* tile = s.renderer->images().Get("showcase/tile.png").texture;
  SDL_Texture* picture = s.renderer->images().Get("showcase/landscape.jpg").texture;
  // Cuts the fraction off: 0.7 becomes 178. The value must lie within 0 and 1, as a larger one
  // would not fit into a Uint8.
  auto channel = [](float v) { return static_cast<Uint8>(v * 255); };
  for (const auto& item : s.renderer->lastFrame().items) {
    Call c{nullptr, {item.rect.x, item.rect.y, item.rect.w, item.rect.h},
           {channel(item.color.r), channel(item.color.g), channel(item.color.b), channel(item.color.a)}};
    if (item.kind == engine::DrawKind::Sprite) c.texture = tile;
    // One texture is enough for this kind only because the landscape is the sole image on screen
    // while the buttons are off.
    if (item.kind == engine::DrawKind::Image) c.texture = picture;
    if (item.kind == engine::DrawKind::Text) {
      auto* t = static_cast<const engine::Text*>(item.graphic);
      const auto& tex = s.renderer->texts().Get(t->text, static_cast<int>(item.fontPoints), t->bold, t->alignment);
      c.texture = tex.texture;
      // A text is drawn at its texture's own size, from the left edge of its box and centred in
      // the height: a texture 30 high in a box of 34 starts 2 below the top.
      c.dst = {item.rect.x, item.rect.y + (item.rect.h - tex.h) / 2, static_cast<float>(tex.w),
               static_cast<float>(tex.h)};
    }
    calls.push_back(c);
  }
  for (auto _ : state) {
    // With blending off the background fill simply replaces the black of the clear.
    SDL_SetRenderDrawBlendMode(s.sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(s.sdl, 0, 0, 0, 255);
    SDL_RenderClear(s.sdl);
    SDL_SetRenderDrawColor(s.sdl, 26, 26, 38, 255);
    SDL_FRect screen{0, 0, kWidth, kHeight};
    SDL_RenderFillRectF(s.sdl, &screen);
    for (const Call& c : calls) {
      // The tint is stored in the texture, and the hundred cells share one, so it has to be set
      // before every copy; otherwise a cell would show the tint of the one before.
      SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
      SDL_SetTextureAlphaMod(c.texture, c.color.a);
      SDL_RenderCopyF(s.sdl, c.texture, nullptr, &c.dst);
    }
    if (present) SDL_RenderPresent(s.sdl);
    else SDL_RenderFlush(s.sdl);
  }
  state.counters["draws"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_DirectSdlFrame)->Arg(1)->ArgName("present")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Keeps each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> perIteration;  // microseconds
  // Takes single runs and leaves out aggregates such as a mean over repetitions; when a benchmark
  // is repeated, its last run stays. The times come in each benchmark's own unit, so those
  // compared in main must all be registered in microseconds. The base class still prints the
  // table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
        perIteration[r.benchmark_name()] = r.GetAdjustedCPUTime();  // the whole process's CPU
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A machine without a display skips the benchmark and returns 0, so a script does not take it
  // for a failure.
  if (!EnsureDisplay()) {
    std::printf("render_bench: skipped: no display (DISPLAY unset) and no Xvfb to start\n");
    return 0;
  }
  Setup setup;
  if (!Open(setup)) {
    std::printf("render_bench: skipped: cannot open a window: %s\n", SDL_GetError());
    StopDisplay();
    return 0;
  }
  g_setup = &setup;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("renderer: %s\n", setup.driver.c_str());
  // These names must match what the library builds from the function, its argument and the
  // process-time setting. When one is not found, because a filter left it out or its registration
  // changed, the lines that need it are not printed.
  auto backend = reporter.perIteration.find("BM_BackendFrame/present:1/process_time");
  auto direct = reporter.perIteration.find("BM_DirectSdlFrame/present:1/process_time");
  auto layout = reporter.perIteration.find("BM_DrawListBuild/moving:0/process_time");
  auto moving = reporter.perIteration.find("BM_DrawListBuild/moving:1/process_time");
  auto plain = reporter.perIteration.find("BM_PlainDrawItems/process_time");
  if (backend != reporter.perIteration.end() && direct != reporter.perIteration.end() && direct->second > 0) {
    std::printf("one frame: backend %.1f us, direct SDL calls %.1f us, ratio %.2fx (goal: at most 1.25x)\n",
                backend->second, direct->second, backend->second / direct->second);
    // The still case is the one that fits here, as nothing moves in BM_BackendFrame either.
    if (layout != reporter.perIteration.end())
      std::printf("of which laying out the draw list: %.1f us\n", layout->second);
  }
  if (layout != reporter.perIteration.end() && plain != reporter.perIteration.end() && plain->second > 0)
    std::printf("draw-list build %.2f us, plain loops over the same objects %.2f us: %.2fx (goal: at most 2x)\n",
                layout->second, plain->second, layout->second / plain->second);
  if (moving != reporter.perIteration.end() && plain != reporter.perIteration.end() && plain->second > 0)
    std::printf("draw-list build with the board and a text moving every frame %.2f us: %.2fx the plain loops\n",
                moving->second, moving->second / plain->second);
  auto stretched = reporter.perIteration.find("BM_ButtonsFrame/drawn:0/process_time");
  auto drawn = reporter.perIteration.find("BM_ButtonsFrame/drawn:1/process_time");
  if (stretched != reporter.perIteration.end() && drawn != reporter.perIteration.end() && stretched->second > 0)
    std::printf("forty buttons: drawn rounded %.1f us, stretched pictures %.1f us: %.2fx\n", drawn->second,
                stretched->second, drawn->second / stretched->second);
  g_setup = nullptr;
  // The backend and the world go while the SDL renderer still exists; left to Setup's destructor,
  // they would outlive it.
  setup.renderer.reset();
  setup.world.reset();
  SDL_DestroyRenderer(setup.sdl);
  SDL_DestroyWindow(setup.window);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  // Comes after SDL_Quit, so that SDL has closed its connection before the server ends.
  StopDisplay();
  benchmark::Shutdown();
  return 0;
}
