#pragma once
// The automation driver behind `kelvash --headless --drive`: one command a
// line in, exactly one line of JSON out for each, time moving only when a
// command runs frames (at the fixed 60 Hz step). It knows the engine's
// objects, input and drawing, not the game's scenes; docs/driving.md is the
// protocol.
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sdl2_screenshot.h"
#include "app/sdl2_text.h"
#include "engine/draw_list.h"
#include "engine/frame_loop.h"
#include "engine/fwd.h"
#include "engine/math.h"
#include "engine/platform.h"

namespace app {

class Driver {
 public:
  using Json = nlohmann::ordered_json;
  // The save record's JSON form, or none when there is no record.
  using SaveSource = std::function<std::optional<Json>(engine::World&)>;

  static constexpr float kStep = 1.0f / 60;
  static constexpr int kMaxFrames = 1000000;      // one command's worth
  static constexpr double kMaxWaitSeconds = 3600;
  static constexpr size_t kMaxTypeCharacters = 1000;  // one `type` line's worth

  // Draws the world once (without stepping it) so the first taps have a
  // screen to hit. `save` defaults to the save manager's record; `screen` is
  // the window's size in points, which the layout is fitted into.
  explicit Driver(engine::World& world, SaveSource save = {}, engine::Vec2 screen = {720, 1280});

  // Reads commands until `quit`, the end of input or the program asking to
  // quit; writes one answer line per command. Returns the exit code.
  int Run(std::istream& in, std::ostream& out);
  // One command line, one answer; `quit` says whether the session ends.
  Json Execute(std::string_view line, bool& quit);

 private:
  struct Found {
    engine::GameObject* object = nullptr;
    std::string error;
  };
  Json Tree(std::string_view path);
  Json Get(std::string_view path);
  // `press`: a tap in a frame; otherwise only what it would reach, no frame.
  Json Tap(std::string_view path, bool press);
  Json Key(std::string_view name);
  Json Type(std::string_view text);
  Json Wait(std::string_view seconds);
  Json Frames(std::string_view count);
  Json Save();
  Json Screenshot(std::string_view file);

  // Runs `n` frames (fewer once the program asks to quit) and says how many
  // ran; `events` feeds the first frame's input.
  int RunFrames(int n, engine::HeadlessPlatform::Events events = {});
  // Notes where each object of `frame` (the frame on screen) was drawn.
  void Index(const engine::DrawList& frame);
  Found Resolve(std::string_view path) const;
  Json Describe(engine::GameObject& object) const;
  std::optional<engine::ScreenRect> RectOf(engine::GameObject& object) const;
  Json FramesAnswer(int n) const;

  // Fonts for measuring where texts land; SDL_ttf started here when no one has.
  struct Fonts {
    Fonts();
    ~Fonts();
    bool started = false;
    bool ready = false;
  };

  engine::World& world_;
  SaveSource save_;
  Fonts fonts_;
  TextShaper shaper_;
  TextLayouter layouter_{shaper_};
  std::unique_ptr<OffscreenShots> shots_;  // made by the first screenshot
  engine::HeadlessPlatform platform_;
  engine::FrameLoop loop_;
  engine::DrawList first_;  // the screen before the first frame runs
  // Where each object was last drawn: the union of its items.
  std::map<const engine::GameObject*, engine::ScreenRect> drawn_;
  // Where the glyphs of each object's text were last drawn.
  std::map<const engine::GameObject*, engine::ScreenRect> glyphs_;
};

// The slash-joined names from the object's scene root down to it.
std::string ObjectPath(const engine::GameObject& object);

// The program's entry: drives `world` (its first scene loaded) from `in` to
// `out`, on a screen of `screen` points.
int RunDriver(engine::World& world, std::istream& in, std::ostream& out, engine::Vec2 screen = {720, 1280});

}  // namespace app
