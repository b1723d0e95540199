/*
 * Turns text commands into input, frames and JSON answers about a running world. Run reads a line,
 * Execute picks the handler, and handlers that need time go through RunFrames, which steps the
 * world and then calls Index to record where each object was drawn. Resolve finds objects by name,
 * while RectOf and Describe read Index's maps, so positions always describe the last indexed
 * frame, not changes made since. The constructor builds and indexes one frame up front, which lets
 * a tap work before any frame has run.
 */
#include "app/driver.h"

#include "app/backend_setup.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <istream>
#include <ostream>

#include "engine/application.h"
#include "engine/assets.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/world.h"
#include "kelvash/serialization/save_json.h"
#include "kelvash/serialization/save_manager.h"

namespace app {
namespace {

using Json = Driver::Json;

Json Ok() { return Json{{"ok", true}}; }
Json Fail(std::string error) { return Json{{"ok", false}, {"error", std::move(error)}}; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the same buffer as `s`. Tap relies on that when it subtracts data()
// pointers to find where the path ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The text's characters (code points), each as its UTF-8 bytes; none when
// the text is not well-formed UTF-8.
std::optional<std::vector<std::string>> Characters(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. 0 marks a byte that cannot start a
    // character: a stray continuation byte (0x80 to 0xBF) or 0xF8 and above.
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E2 82 AC
    // that is 2, then 0x82 after the second byte and 0x20AC after the third.
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont >> 6) != 0x2) return std::nullopt;
      cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length and holds the smallest value that needs that many bytes. C0 80
    // decodes to 0, below the 0x80 required of two bytes, and is refused.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// A whole number in [0, max], nothing else on the line.
std::optional<int> ParseCount(std::string_view s, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Empty text and values too large for an int come back as an error code, and the end check
  // refuses trailing characters such as the "s" of "60s".
  if (ec != std::errc() || end != s.data() + s.size() || value < 0 || value > max) return std::nullopt;
  return value;
}

// A decimal number in [0, max]: digits with at most one decimal point, and
// nothing else (no sign, exponent, hexadecimal, "inf" or "nan").
std::optional<double> ParseNumber(std::string_view s, double max) {
  bool digits = false, point = false;
  for (const char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone "." passes the loop above but holds no digit. ".5" and "5." are both accepted.
  if (!digits) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value > max) return std::nullopt;
  return value;
}

// A word that is meant as a number, well-formed or not ("2", "-0.1", "nan",
// "0x10", "1e3"): what follows an object path in a tap.
bool LooksLikeNumber(std::string_view word) {
  if (word.empty()) return false;
  const std::string text(word);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The blank-separated words of `s`.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Hundredths of a point are plenty and keep answers short and stable.
double Round(float v) { return std::round(static_cast<double>(v) * 100) / 100; }

// The persistent scene is listed even when no scene is active, so objects that outlive scene
// changes can be found at any time.
std::vector<engine::Scene*> Scenes(engine::World& world) {
  std::vector<engine::Scene*> out;
  if (auto* active = world.activeScene()) out.push_back(active);
  out.push_back(&world.persistentScene());
  return out;
}

// Parents come before their children, and a destroyed object hides its whole subtree. Inactive
// objects are visited. `fn` must not change the child lists while they are being looped over.
void Walk(engine::GameObject& object, const std::function<void(engine::GameObject&)>& fn) {
  if (object.IsDestroyed()) return;
  fn(object);
  for (auto& child : object.children()) Walk(*child, fn);
}

std::optional<Json> SaveManagerRecord(engine::World& world) {
  // Found, never created: a driver must not start a second start-up.
  auto* saves = world.FindObjectOfType<kelvash::serialization::SaveManager>(true);
  if (!saves || !saves->GetSavedData()) return std::nullopt;
  return kelvash::serialization::ToJson(*saves->GetSavedData());
}

}  // namespace

// A path is not necessarily unique: two siblings of the same name give the same text, which
// Resolve then reports as ambiguous.
std::string ObjectPath(const engine::GameObject& object) {
  std::string path = object.name();
  for (auto* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

Driver::Fonts::Fonts() {
  if (TTF_WasInit() == 0) {
    // `started` records that this object did the initialising, so the destructor leaves SDL_ttf
    // running when someone else started it. If it cannot start, driving goes on and textRect is
    // null in the answers.
    started = TTF_Init() == 0;
    if (!started) engine::Log::Error(std::string("Cannot measure texts: ") + TTF_GetError());
  }
  ready = TTF_WasInit() > 0;
}

Driver::Fonts::~Fonts() {
  if (started) TTF_Quit();
}

// The screen size has to be set before Build, which takes it as its layout size. FrameShown then
// hands the frame to the input for hit tests, and Index records it for RectOf.
Driver::Driver(engine::World& world, SaveSource save, engine::Vec2 screen)
    : world_(world), save_(std::move(save)), platform_(screen) {
  if (!save_) save_ = SaveManagerRecord;
  auto& input = world_.input();
  input.SetScreenSize(platform_.screenSize());
  first_.Build(world_, input.screenSize());
  input.FrameShown(first_);
  Index(first_);
}

int Driver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  bool quit = false;
  // Blank lines are answered too, with an error, so a client can pair answers with lines by
  // counting. The flush lets it wait for each answer before sending the next command.
  while (!quit && std::getline(in, line)) {
    Json answer = Execute(line, quit);
    // Names and texts come from content: never let a bad byte stop the answer.
    out << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    // Checked after the answer is written, so the command that made the program quit still gets
    // its reply.
    if (world_.application().quitRequested()) break;
  }
  return 0;
}

Json Driver::Execute(std::string_view line, bool& quit) {
  // No command, name or key holds one; a NUL is a broken line, not a key.
  if (line.find('\0') != std::string_view::npos) return Fail("bad line: it holds a NUL character");
  // This also drops the carriage return of a CRLF line. Blanks at either end of `type` text are
  // lost here, while those inside it are typed.
  line = Trim(line);
  const size_t space = line.find_first_of(" \t");
  const std::string_view command = line.substr(0, space);
  const std::string_view args = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
  try {
    if (command.empty()) return Fail("empty command");
    if (command == "scene") {
      if (!args.empty()) return Fail("'scene' takes no argument");
      auto* scene = world_.activeScene();
      return Json{{"ok", true}, {"scene", scene ? Json(scene->name()) : Json(nullptr)}};
    }
    if (command == "tree") return Tree(args);
    if (command == "get") return Get(args);
    if (command == "tap") return Tap(args, true);
    if (command == "reach") return Tap(args, false);
    if (command == "key") return Key(args);
    if (command == "type") return Type(args);
    if (command == "wait") return Wait(args);
    if (command == "frames") return Frames(args);
    if (command == "save") return args.empty() ? Save() : Fail("'save' takes no argument");
    if (command == "screenshot") return Screenshot(args);
    if (command == "quit") {
      if (!args.empty()) return Fail("'quit' takes no argument");
      quit = true;
      return Ok();
    }
    return Fail("unknown command '" + std::string(command) + "'");
  } catch (const std::exception& e) {
    return Fail(std::string("command failed: ") + e.what());
  } catch (...) {
    return Fail("command failed");
  }
}

// Returns the object only when exactly one matches. Otherwise `object` is null and `error` holds
// the text for the answer, which callers pass on to Fail.
Driver::Found Driver::Resolve(std::string_view path) const {
  if (path.empty()) return {nullptr, "missing object path"};
  std::vector<engine::GameObject*> matches;
  if (path.find('/') == std::string_view::npos) {
    // A bare name: wherever it is, as long as only one object bears it.
    for (auto* scene : Scenes(world_))
      for (auto& root : scene->roots())
        Walk(*root, [&](engine::GameObject& o) {
          if (o.name() == path) matches.push_back(&o);
        });
  } else {
    std::vector<std::string_view> names;
    // "Day_1/Claim" splits into Day_1 and Claim. A doubled or trailing slash gives an empty name,
    // which matches only an object whose name is empty.
    for (size_t start = 0;;) {
      size_t slash = path.find('/', start);
      names.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    std::vector<engine::GameObject*> level;
    for (auto* scene : Scenes(world_))
      for (auto& root : scene->roots())
        if (!root->IsDestroyed() && root->name() == names.front()) level.push_back(root.get());
    // A path whose first name is no root starts at the one object of that
    // name, wherever it is ("Day_1/Claim").
    if (level.empty())
      for (auto* scene : Scenes(world_))
        for (auto& root : scene->roots())
          Walk(*root, [&](engine::GameObject& o) {
            if (o.name() == names.front()) level.push_back(&o);
          });
    // Each round replaces the candidates with their children of the next name. Several candidates
    // may be carried along, and only the final count matters: two objects named Day_1 are no
    // obstacle if just one of them has a Claim child.
    for (size_t i = 1; i < names.size() && !level.empty(); ++i) {
      std::vector<engine::GameObject*> next;
      for (auto* o : level)
        for (auto& child : o->children())
          if (!child->IsDestroyed() && child->name() == names[i]) next.push_back(child.get());
      level = std::move(next);
    }
    matches = std::move(level);
  }
  if (matches.empty()) return {nullptr, "not found: " + std::string(path)};
  if (matches.size() > 1)
    return {nullptr, "ambiguous: " + std::to_string(matches.size()) + " objects match " + std::string(path)};
  return {matches.front(), {}};
}

// An object that was not drawn and one with an empty rectangle both give none, so Tap never aims
// at something without an area.
std::optional<engine::ScreenRect> Driver::RectOf(engine::GameObject& object) const {
  auto it = drawn_.find(&object);
  if (it == drawn_.end() || it->second.w <= 0 || it->second.h <= 0) return std::nullopt;
  return it->second;
}

// `active` and `tappable` are independent: an enabled button under an inactive parent is still
// reported as tappable. Whether a finger reaches it is what `reach` answers.
Json Driver::Describe(engine::GameObject& object) const {
  Json o;
  o["path"] = ObjectPath(object);
  o["active"] = object.activeInHierarchy();
  auto* text = object.GetComponent<engine::Text>();
  // A button shows the text of its label.
  if (!text && object.GetComponent<engine::Button>()) text = object.GetComponentInChildren<engine::Text>(true);
  o["text"] = text ? Json(text->text) : Json(nullptr);
  if (auto r = RectOf(object)) {
    o["rect"] = Json::array({Round(r->x), Round(r->y), Round(r->w), Round(r->h)});
  } else {
    o["rect"] = nullptr;
  }
  // Whatever a tap can press: buttons, toggles and world tap boxes.
  auto enabled = [](const engine::Component* c) { return c && c->enabled(); };
  o["tappable"] = enabled(object.GetComponent<engine::Button>()) || enabled(object.GetComponent<engine::Toggle>()) ||
                  enabled(object.GetComponent<engine::TapCollider>());
  // The lookup uses the text's own object, because a button's glyphs are recorded under its label
  // and not under the button.
  auto glyphs = text ? glyphs_.find(text->gameObject()) : glyphs_.end();
  if (glyphs != glyphs_.end()) {
    const auto& r = glyphs->second;
    o["textRect"] = Json::array({Round(r.x), Round(r.y), Round(r.w), Round(r.h)});
  } else {
    o["textRect"] = nullptr;
  }
  return o;
}

Json Driver::Tree(std::string_view path) {
  Json objects = Json::array();
  auto add = [&](engine::GameObject& o) { objects.push_back(Describe(o)); };
  if (path.empty()) {
    for (auto* scene : Scenes(world_))
      for (auto& root : scene->roots()) Walk(*root, add);
  } else {
    auto found = Resolve(path);
    if (!found.object) return Fail(found.error);
    Walk(*found.object, add);
  }
  return Json{{"ok", true}, {"objects", std::move(objects)}};
}

Json Driver::Get(std::string_view path) {
  auto found = Resolve(path);
  if (!found.object) return Fail(found.error);
  Json answer = Ok();
  answer["object"] = Describe(*found.object);
  return answer;
}

Json Driver::Tap(std::string_view args, bool press) {
  // An optional point inside the rectangle, as fractions of its width and
  // height from its top-left corner (crossing strips overlap at their centres).
  // Names may hold blanks ("Picture frame"); the numbers at the end are not
  // part of the path, and must be two fractions.
  engine::Vec2 within{0.5f, 0.5f};
  std::string_view path = args;
  const auto words = Words(args);
  size_t numbers = 0;
  while (numbers < words.size() && LooksLikeNumber(words[words.size() - 1 - numbers])) ++numbers;
  if (numbers > 0) {
    // With exactly two words and both numeric, no path is left. One number, or three and more, is
    // refused as well.
    if (numbers != 2 || words.size() == 2)
      return Fail("bad tap: PATH, or PATH X Y with two fractions from 0 to 1");
    const auto x = words[words.size() - 2], y = words[words.size() - 1];
    const auto fx = ParseNumber(x, 1), fy = ParseNumber(y, 1);
    if (!fx) return Fail("bad fraction '" + std::string(x) + "': a number from 0 to 1");
    if (!fy) return Fail("bad fraction '" + std::string(y) + "': a number from 0 to 1");
    within = {static_cast<float>(*fx), static_cast<float>(*fy)};
    // The path is everything before the first number, so blanks inside a name survive. In "Picture
    // frame 0.25 0.75" the X word starts at offset 14, and the trimmed path is "Picture frame".
    path = Trim(args.substr(0, static_cast<size_t>(x.data() - args.data())));
  }
  auto found = Resolve(path);
  if (!found.object) return Fail(found.error);
  auto rect = RectOf(*found.object);
  if (!rect) return Fail("not on screen: " + ObjectPath(*found.object));
  // For a rectangle at 100,200 of size 80 by 40, the fractions 0.25 and 0.75 give the point
  // 120,230.
  const engine::Vec2 at{rect->x + rect->w * within.x, rect->y + rect->h * within.y};
  // What a finger at that point reaches in the frame on screen; the frame's
  // events hit the same frame.
  auto* hit = world_.input().HitTest(at);
  // The path is taken before the frame runs, since the tap may destroy the object `hit` points to.
  // It can differ from the object asked for when something else covers the point, and the answer
  // is still ok.
  Json target = hit ? Json(ObjectPath(*hit)) : Json(nullptr);
  if (!press) {
    Json answer{{"ok", true}};
    answer["at"] = Json::array({Round(at.x), Round(at.y)});
    answer["hit"] = std::move(target);
    return answer;
  }
  // Press and release go into the same frame, so one tap costs one frame.
  const int ran = RunFrames(1, [at](engine::Input& input) {
    input.PointerDown(0, at);
    input.PointerUp(0, at);
  });
  Json answer = FramesAnswer(ran);
  answer["at"] = Json::array({Round(at.x), Round(at.y)});
  answer["hit"] = std::move(target);
  return answer;
}

Json Driver::Key(std::string_view name) {
  if (name.empty()) return Fail("missing key name");
  // Lower-casing serves only the named keys, so "Enter" works. A single character is sent as it
  // was given, keeping "A" apart from "a".
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::map<std::string, engine::Key, std::less<>> kNamed = {
      {"backspace", engine::Key::Backspace}, {"back", engine::Key::Back},  {"tab", engine::Key::Tab},
      {"shift+tab", engine::Key::BackTab},   {"enter", engine::Key::Return}, {"left", engine::Key::Left},
      {"right", engine::Key::Right},         {"up", engine::Key::Up},        {"down", engine::Key::Down}};
  if (auto named = kNamed.find(lower); named != kNamed.end()) {
    const auto key = named->second;
    return FramesAnswer(RunFrames(1, [key](engine::Input& input) { input.KeyDown(key); }));
  }
  auto characters = Characters(name);
  // Exactly one code point is accepted, so a letter followed by a separate combining accent counts
  // as two and is refused.
  if (!characters || characters->size() != 1)
    return Fail("unknown key '" + std::string(name) +
                "': a letter, backspace, back, tab, shift+tab, enter, left, right, up or down");
  const std::string letter = characters->front();
  return FramesAnswer(RunFrames(1, [letter](engine::Input& input) { input.TextTyped(letter); }));
}

Json Driver::Type(std::string_view text) {
  if (text.empty()) return Fail("missing text");
  auto characters = Characters(text);
  if (!characters) return Fail("text is not UTF-8");
  // Checked before anything is typed, so text that is too long leaves the world unchanged.
  if (characters->size() > kMaxTypeCharacters)
    return Fail("text too long: " + std::to_string(characters->size()) + " characters, at most " +
                std::to_string(kMaxTypeCharacters));
  // One key press a frame, as a person types.
  int ran = 0;
  // If the program asks to quit midway, the remaining calls run no frames, and the answer's count
  // falls below the number of characters.
  for (const auto& c : *characters) ran += RunFrames(1, [c](engine::Input& input) { input.TextTyped(c); });
  return FramesAnswer(ran);
}

Json Driver::Wait(std::string_view seconds) {
  auto value = ParseNumber(seconds, kMaxWaitSeconds);
  if (!value) return Fail("bad seconds '" + std::string(seconds) + "': a number from 0 to 3600");
  // Time is rounded to the nearest whole step: 0.1 seconds runs 6 frames, 0.008 runs none and
  // 0.009 runs one. The longest wait, 3600 seconds, is 216000 frames.
  return FramesAnswer(RunFrames(static_cast<int>(std::lround(*value / kStep))));
}

Json Driver::Frames(std::string_view count) {
  auto value = ParseCount(count, kMaxFrames);
  // The limit is spelled out in this message and in the one of Wait, so both need to follow any
  // change to kMaxFrames or kMaxWaitSeconds.
  if (!value) return Fail("bad frame count '" + std::string(count) + "': a whole number from 0 to 1000000");
  return FramesAnswer(RunFrames(*value));
}

Json Driver::Save() {
  auto record = save_(world_);
  if (!record) return Fail("no save record");
  Json answer = Ok();
  answer["save"] = std::move(*record);
  return answer;
}

// `frames` is what actually ran, which can be less than was asked for, and `time` is the world's
// clock rounded to milliseconds.
Json Driver::FramesAnswer(int n) const {
  Json answer = Ok();
  answer["frames"] = n;
  answer["time"] = std::round(world_.time().time * 1000) / 1000;
  return answer;
}

int Driver::RunFrames(int n, engine::HeadlessPlatform::Events events) {
  int i = 0;
  for (; i < n; ++i) {
    if (world_.application().quitRequested()) break;
    SettleOutsideWork(world_);
    // Events are queued for the first frame only, so a tap or key press is not repeated when `n`
    // is larger. If a quit was already requested they are never queued.
    if (i == 0 && events) platform_.QueueEvents(std::move(events));
    // A frame for which Frame returns false is neither counted nor indexed, so the maps keep the
    // frame before it.
    if (!loop_.Frame(world_, platform_, kStep)) break;
    Index(loop_.lastFrame());
  }
  return i;
}

void Driver::Index(const engine::DrawList& frame) {
  // Both maps are rebuilt from nothing, so an object missing from this frame loses its rectangle
  // and can no longer be tapped.
  drawn_.clear();
  glyphs_.clear();
  for (const auto& item : frame.items) {
    // Particles are left out so that they do not stretch the rectangle of the object that emits
    // them.
    if (item.kind == engine::DrawKind::Particle || !item.object) continue;
    if (item.kind == engine::DrawKind::Text && fonts_.ready) {
      // Laid out as the window lays it out, at one pixel to the point.
      const PlacedText placed = layouter_.Place(item, 1);
      if (placed.layout && !placed.layout->lines.empty() && placed.rect.w > 0 && placed.rect.h > 0)
        glyphs_[item.object] = placed.rect;
    }
    auto [it, fresh] = drawn_.try_emplace(item.object, item.rect);
    if (fresh) continue;
    // Grows the stored rectangle to cover both. Items at 10,10 sized 20 by 20 and at 25,5 sized 10
    // by 10 give 10,5 sized 25 by 25. All four edges are computed before `r` is overwritten,
    // because they read its old values.
    auto& r = it->second;
    const float x0 = std::min(r.x, item.rect.x), y0 = std::min(r.y, item.rect.y);
    const float x1 = std::max(r.x + r.w, item.rect.x + item.rect.w), y1 = std::max(r.y + r.h, item.rect.y + item.rect.h);
    r = {x0, y0, x1 - x0, y1 - y0};
  }
  // A world object drawn by nothing but its tap box is still where a finger goes.
  for (const auto& box : frame.colliders) drawn_.try_emplace(box.object, box.rect);
  layouter_.EndFrame();
}

Json Driver::Screenshot(std::string_view file) {
  if (file.empty()) return Fail("missing file name");
  const std::filesystem::path path{std::string(file)};
  // The comparison is case-sensitive, so "shot.PNG" is refused, as is a file called just ".png",
  // which has no extension by the filesystem library's rules.
  if (path.extension() != ".png") return Fail("a screenshot is a .png file, not '" + std::string(file) + "'");
  // Made on first use and kept for later screenshots, so a session that takes none never sets it
  // up.
  if (!shots_) shots_ = std::make_unique<OffscreenShots>();
  std::string error;
  if (!shots_->Write(world_, platform_.screenSize(), path, error)) return Fail(error);
  return Json{{"ok", true}, {"file", std::string(file)}};
}

int RunDriver(engine::World& world, std::istream& in, std::ostream& out, engine::Vec2 screen) {
  // The empty save source makes the constructor fall back to SaveManagerRecord.
  Driver driver(world, {}, screen);
  return driver.Run(in, out);
}

}  // namespace app
