#include "app/driver.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using namespace std::string_literals;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Writes what the keyboard gave it this frame into its text.
class KeyLog : public engine::Component {
 public:
  void Update() override {
    auto& input = world().input();
    auto* text = gameObject()->GetComponent<engine::Text>();
    if (input.GetKeyDown(engine::Key::Backspace)) text->text += "<BS>";
    if (input.GetKeyDown(engine::Key::Back)) text->text += "<BACK>";
    for (auto [key, name] : {std::pair{engine::Key::Tab, "<TAB>"}, std::pair{engine::Key::BackTab, "<BACKTAB>"},
                             std::pair{engine::Key::Return, "<ENTER>"}, std::pair{engine::Key::Left, "<L>"},
                             std::pair{engine::Key::Right, "<R>"}, std::pair{engine::Key::Up, "<U>"},
                             std::pair{engine::Key::Down, "<D>"}})
      if (input.GetKeyDown(key)) text->text += name;
    text->text += input.inputString();
  }
};

class TapCount : public engine::Component {
 public:
  int taps = 0;
  void OnTap() override { ++taps; }
};

engine::GameObject* Rect(engine::World& w, const char* name, engine::GameObject* parent, float x, float y, float width,
                         float height) {
  auto* o = w.CreateObject(name, parent);
  o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
    r.anchoredPosition = {x, y};
    r.sizeDelta = {width, height};
  });
  return o;
}

engine::Button* MakeButton(engine::World& w, const char* name, engine::GameObject* parent, float x, float y) {
  auto* o = Rect(w, name, parent, x, y, 200, 100);
  o->AddComponent<engine::Image>();
  auto* label = w.CreateObject("Label", o);
  label->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
  });
  label->AddComponent<engine::Text>([&](engine::Text& t) {
    t.text = name;
    t.raycastTarget = false;
  });
  return o->AddComponent<engine::Button>();
}

// A menu of buttons and texts on a 720x1280 canvas, and a ball in the world.
void BuildMenu(engine::World& w) {
  auto* camera = w.CreateObject("Camera");
  camera->AddComponent<engine::Camera>();
  auto* ball = w.CreateObject("Ball");
  ball->AddComponent<engine::SpriteRenderer>();
  ball->AddComponent<engine::TapCollider>();
  ball->AddComponent<TapCount>();

  auto* canvas = w.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* count = Rect(w, "Count", canvas, 0, 100, 400, 60);
  auto* countText = count->AddComponent<engine::Text>([](engine::Text& t) { t.text = "Taps: 0"; });
  auto* panel = Rect(w, "Panel", canvas, 0, 0, 720, 1280);
  auto* play = MakeButton(w, "Play", canvas, 0, 300);
  play->onClick.Connect([countText, panel, n = 0]() mutable {
    countText->text = "Taps: " + std::to_string(++n);
    panel->SetActive(true);
  });
  auto* hidden = MakeButton(w, "Hidden", canvas, 0, -200);
  hidden->onClick.Connect([countText] { countText->text = "the covered button was pressed"; });
  Rect(w, "Cover", canvas, 0, -200, 300, 150)->AddComponent<engine::Image>();
  Rect(w, "Dup", canvas, -300, 600, 10, 10);
  Rect(w, "Dup", canvas, 300, 600, 10, 10);
  auto* keys = Rect(w, "Keys", canvas, 0, -450, 600, 60);
  keys->AddComponent<engine::Text>();
  keys->AddComponent<KeyLog>();
  // A name with a blank in it, as scenes may have.
  Rect(w, "Wide Label", canvas, 0, 500, 200, 50)->AddComponent<engine::Image>();
  // The panel goes over everything once open; its close button switches it off.
  auto* close = MakeButton(w, "Close", panel, 0, -500);
  close->onClick.Connect([panel] { panel->SetActive(false); });
  panel->SetActive(false);
}

struct Exchange {
  std::string command;
  std::string answer;  // JSON; "time" is left out of the comparison
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.RegisterScene("Menu", BuildMenu);
    world.LoadSceneNow("Menu");
  }

  // Runs `script` through the command loop; the answers, one per line.
  std::vector<Json> Drive(const std::string& script, app::Driver::SaveSource save = {}, int* exitCode = nullptr) {
    app::Driver driver(world, std::move(save));
    std::istringstream in(script);
    std::ostringstream out;
    const int code = driver.Run(in, out);
    if (exitCode) *exitCode = code;
    std::vector<Json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      auto parsed = Json::parse(line, nullptr, false);
      EXPECT_FALSE(parsed.is_discarded()) << "not one line of JSON: " << line;
      answers.push_back(parsed);
    }
    return answers;
  }

  static void Strip(Json& answer, const char* field) {
    if (!answer.is_object()) return;
    if (answer.contains("object")) answer["object"].erase(field);
    if (answer.contains("objects"))
      for (auto& o : answer["objects"]) o.erase(field);
  }
  static void StripTextRects(Json& answer) {
    if (!answer.is_object()) return;
    if (answer.contains("object")) answer["object"].erase("textRect");
    if (answer.contains("objects"))
      for (auto& o : answer["objects"]) o.erase("textRect");
  }

  void Check(const std::vector<Exchange>& exchanges, app::Driver::SaveSource save = {}) {
    std::string script;
    for (auto& e : exchanges) script += e.command + "\n";
    int code = -1;
    auto answers = Drive(script, std::move(save), &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(answers.size(), exchanges.size()) << "one answer per command";
    for (size_t i = 0; i < exchanges.size(); ++i) {
      Json got = answers[i];
      if (got.is_object()) got.erase("time");
      // Glyph rectangles depend on the fonts; only the answers that name them compare them.
      if (exchanges[i].answer.find("textRect") == std::string::npos) StripTextRects(got);
      if (exchanges[i].answer.find("tappable") == std::string::npos) Strip(got, "tappable");
      EXPECT_EQ(got, Json::parse(exchanges[i].answer)) << "command: " << exchanges[i].command;
    }
  }

  engine::World world;
};

TEST_F(DriverTest, FindsObjectsByPathOrUniqueNameWithTheirTextAndDrawnRectangle) {
  Check({
      {"scene", R"({"ok":true,"scene":"Menu"})"},
      {"get Canvas/Play", R"({"ok":true,"object":{"path":"Canvas/Play","active":true,"text":"Play",
                              "rect":[260,290,200,100]}})"},
      {"get Play", R"({"ok":true,"object":{"path":"Canvas/Play","active":true,"text":"Play",
                       "rect":[260,290,200,100]}})"},
      {"get   Canvas/Count  ", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 0",
                                   "rect":[160,510,400,60]}})"},
      {"get Ball", R"({"ok":true,"object":{"path":"Ball","active":true,"text":null,"rect":[296,576,128,128]}})"},
      {"get Camera", R"({"ok":true,"object":{"path":"Camera","active":true,"text":null,"rect":null}})"},
      {"get Canvas/Panel/Close", R"({"ok":true,"object":{"path":"Canvas/Panel/Close","active":false,
                                     "text":"Close","rect":null}})"},
      {"get Label", R"({"ok":false,"error":"ambiguous: 3 objects match Label"})"},
      {"get Canvas/Dup", R"({"ok":false,"error":"ambiguous: 2 objects match Canvas/Dup"})"},
      {"get Nope", R"({"ok":false,"error":"not found: Nope"})"},
      {"get Canvas/Nope/Play", R"({"ok":false,"error":"not found: Canvas/Nope/Play"})"},
      // A path may start below the root, at the one object of its first name.
      {"get Play/Label", R"({"ok":true,"object":{"path":"Canvas/Play/Label","active":true,"text":"Play",
                             "rect":[260,290,200,100]}})"},
      {"get Hidden/Nope", R"({"ok":false,"error":"not found: Hidden/Nope"})"},
      {"get Dup/Label", R"({"ok":false,"error":"not found: Dup/Label"})"},
      {"get", R"({"ok":false,"error":"missing object path"})"},
      {"tree Canvas/Panel", R"({"ok":true,"objects":[
          {"path":"Canvas/Panel","active":false,"text":null,"rect":null},
          {"path":"Canvas/Panel/Close","active":false,"text":"Close","rect":null},
          {"path":"Canvas/Panel/Close/Label","active":false,"text":"Close","rect":null}]})"},
      {"tree Nope", R"({"ok":false,"error":"not found: Nope"})"},
  });
}

// [x, y, w, h] of a description's rectangle.
struct Box {
  double x, y, w, h;
  explicit Box(const Json& r) : x(r[0]), y(r[1]), w(r[2]), h(r[3]) {}
  bool Inside(const Box& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};

TEST_F(DriverTest, TextRectIsWhereTheGlyphsWereDrawnAndNullWithoutText) {
  auto* canvas = world.FindObject("Canvas");
  auto* left = Rect(world, "LeftLabel", canvas, 0, -300, 600, 80);
  left->AddComponent<engine::Text>([](engine::Text& t) {
    t.text = "Left";
    t.alignment = engine::TextAlign::Left;
  });
  auto* longText = Rect(world, "Long", canvas, 0, -380, 300, 60);
  auto* longLabel = longText->AddComponent<engine::Text>([](engine::Text& t) {
    t.text = "A sentence far too long for its narrow box";
  });
  auto answers = Drive("get Count\nget Play\nget LeftLabel\nget Long\nget Ball\nget Camera\nget Keys\n");
  ASSERT_EQ(answers.size(), 7u);
  auto object = [&](int i) { return answers[static_cast<size_t>(i)]["object"]; };

  // Centred in its box, as drawn, and as high as a line of text.
  const Box count(object(0)["textRect"]), countBox(object(0)["rect"]);
  EXPECT_TRUE(count.Inside(countBox));
  EXPECT_NEAR(count.x + count.w / 2, countBox.x + countBox.w / 2, 0.51);
  EXPECT_GT(count.w, 60);
  EXPECT_LT(count.w, 300);
  EXPECT_GT(count.h, 30);
  // A button reports its label's glyphs, as it reports its label's text.
  EXPECT_TRUE(Box(object(1)["textRect"]).Inside(Box(object(1)["rect"])));
  // Left-aligned glyphs start at the box's left edge.
  const Box leftGlyphs(object(2)["textRect"]), leftBox(object(2)["rect"]);
  EXPECT_DOUBLE_EQ(leftGlyphs.x, leftBox.x);
  EXPECT_LT(leftGlyphs.w, leftBox.w / 2);
  // A text too long for its box is cut to it, with its ellipsis.
  EXPECT_TRUE(Box(object(3)["textRect"]).Inside(Box(object(3)["rect"])));
  EXPECT_GT(Box(object(3)["textRect"]).w, 200);
  // Nothing with a text: a world sprite, a camera, an empty text.
  EXPECT_TRUE(object(4)["textRect"].is_null());
  EXPECT_TRUE(object(5)["textRect"].is_null());
  EXPECT_TRUE(object(6)["textRect"].is_null());
  EXPECT_TRUE(object(6)["text"] == "");

  // The last frame counts: a text switched off has no glyphs any more.
  longLabel->SetEnabled(false);
  auto after = Drive("frames 1\nget Long\n");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_TRUE(after[1]["object"]["textRect"].is_null());
}

TEST_F(DriverTest, TheWholeTreeListsEveryObjectActiveOrNotInHierarchyOrder) {
  auto answers = Drive("tree\n");
  ASSERT_EQ(answers.size(), 1u);
  std::vector<std::string> paths;
  for (auto& o : answers[0]["objects"]) paths.push_back(o["path"]);
  const std::vector<std::string> expected{
      "Camera", "Ball", "Canvas", "Canvas/Count", "Canvas/Panel", "Canvas/Panel/Close", "Canvas/Panel/Close/Label",
      "Canvas/Play", "Canvas/Play/Label", "Canvas/Hidden", "Canvas/Hidden/Label", "Canvas/Cover", "Canvas/Dup",
      "Canvas/Dup", "Canvas/Keys", "Canvas/Wide Label"};
  EXPECT_EQ(paths, expected);
}

TEST_F(DriverTest, TapsGoThroughTheInputToWhateverIsOnTop) {
  Check({
      {"tap Canvas/Play", R"({"ok":true,"frames":1,"at":[360,340],"hit":"Canvas/Play"})"},
      {"get Count", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 1",
                        "rect":[160,510,400,60]}})"},
      // The panel opened in that frame and was drawn: its button is on screen now.
      {"get Close", R"({"ok":true,"object":{"path":"Canvas/Panel/Close","active":true,"text":"Close",
                        "rect":[260,1090,200,100]}})"},
      {"tap Hidden", R"({"ok":true,"frames":1,"at":[360,840],"hit":"Canvas/Cover"})"},
      {"get Count", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 1",
                        "rect":[160,510,400,60]}})"},
      {"tap Play 0 0", R"({"ok":true,"frames":1,"at":[260,290],"hit":"Canvas/Play"})"},
      {"tap Close", R"({"ok":true,"frames":1,"at":[360,1140],"hit":"Canvas/Panel/Close"})"},
      {"tap Close", R"({"ok":false,"error":"not on screen: Canvas/Panel/Close"})"},
      {"tap Ball", R"({"ok":true,"frames":1,"at":[360,640],"hit":"Ball"})"},
      {"tap Canvas/Dup", R"({"ok":false,"error":"ambiguous: 2 objects match Canvas/Dup"})"},
      {"tap Nope", R"({"ok":false,"error":"not found: Nope"})"},
      {"tap Camera", R"({"ok":false,"error":"not on screen: Camera"})"},
      {"tap", R"({"ok":false,"error":"missing object path"})"},
      // Fractions are two decimal numbers from 0 to 1, after a path.
      {"tap Play 1 1", R"({"ok":true,"frames":1,"at":[460,390],"hit":"Canvas/Play"})"},
      {"tap Wide Label", R"({"ok":true,"frames":1,"at":[360,140],"hit":"Canvas/Wide Label"})"},
      {"tap Wide Label .5 0.", R"({"ok":true,"frames":1,"at":[360,115],"hit":"Canvas/Wide Label"})"},
      {"tap Play nan nan", R"({"ok":false,"error":"bad fraction 'nan': a number from 0 to 1"})"},
      {"tap Play 0.5 2", R"({"ok":false,"error":"bad fraction '2': a number from 0 to 1"})"},
      {"tap Play -0.1 0.5", R"({"ok":false,"error":"bad fraction '-0.1': a number from 0 to 1"})"},
      {"tap Play 0x1 0", R"({"ok":false,"error":"bad fraction '0x1': a number from 0 to 1"})"},
      {"tap Play 1e-1 0", R"({"ok":false,"error":"bad fraction '1e-1': a number from 0 to 1"})"},
      {"tap Play inf 0", R"({"ok":false,"error":"bad fraction 'inf': a number from 0 to 1"})"},
      {"tap Play 0.5", R"({"ok":false,"error":"bad tap: PATH, or PATH X Y with two fractions from 0 to 1"})"},
      {"tap Play 0.5 0.5 0.5", R"({"ok":false,"error":"bad tap: PATH, or PATH X Y with two fractions from 0 to 1"})"},
      {"tap 0.5 0.5", R"({"ok":false,"error":"bad tap: PATH, or PATH X Y with two fractions from 0 to 1"})"},
      {"get Count", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 3",
                        "rect":[160,510,400,60]}})"},
  });
  EXPECT_EQ(world.FindObject("Ball")->GetComponent<TapCount>()->taps, 1);
}

// What a tap would reach, asked without tapping: a layout check finds a
// button that something covers, and nothing is pressed or run.
TEST_F(DriverTest, ReachSaysWhatATapWouldHitWithoutTappingAndTappableSaysWhatCanBePressed) {
  Check({
      {"get Play", R"({"ok":true,"object":{"path":"Canvas/Play","active":true,"text":"Play",
                       "rect":[260,290,200,100],"tappable":true}})"},
      {"get Play/Label", R"({"ok":true,"object":{"path":"Canvas/Play/Label","active":true,"text":"Play",
                             "rect":[260,290,200,100],"tappable":false}})"},
      {"get Ball", R"({"ok":true,"object":{"path":"Ball","active":true,"text":null,"rect":[296,576,128,128],
                       "tappable":true}})"},
      {"get Count", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 0",
                        "rect":[160,510,400,60],"tappable":false}})"},
      {"reach Play", R"({"ok":true,"at":[360,340],"hit":"Canvas/Play"})"},
      {"reach Hidden", R"({"ok":true,"at":[360,840],"hit":"Canvas/Cover"})"},
      {"reach Play 0 0", R"({"ok":true,"at":[260,290],"hit":"Canvas/Play"})"},
      {"reach Ball", R"({"ok":true,"at":[360,640],"hit":"Ball"})"},
      {"reach Close", R"({"ok":false,"error":"not on screen: Canvas/Panel/Close"})"},
      {"reach Play 0.5", R"({"ok":false,"error":"bad tap: PATH, or PATH X Y with two fractions from 0 to 1"})"},
      {"get Count", R"({"ok":true,"object":{"path":"Canvas/Count","active":true,"text":"Taps: 0",
                        "rect":[160,510,400,60]}})"},
  });
  EXPECT_EQ(world.FindObject("Ball")->GetComponent<TapCount>()->taps, 0);
  EXPECT_EQ(world.time().frameCount, 0u) << "no frame ran";
}

// A picture of the last frame as the window draws it, at the screen's size,
// and no frame run for it.
TEST_F(DriverTest, AScreenshotIsAPngOfTheScreenAndRunsNoFrame) {
  test::TempDir dir;
  const auto file = (dir / "menu.png").string();
  auto answers = Drive("screenshot " + file + "\nscreenshot " + (dir / "menu.bmp").string() + "\nscreenshot\n");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], Json::parse(R"({"ok":true,"file":")" + file + R"("})"));
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_EQ(answers[2], Json::parse(R"({"ok":false,"error":"missing file name"})"));
  std::ifstream in(file, std::ios::binary);
  std::string head(24, '\0');
  ASSERT_TRUE(in.read(head.data(), 24)) << "no picture written";
  EXPECT_EQ(head.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
           (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
  };
  EXPECT_EQ(be32(16), 720u) << "as wide as the screen";
  EXPECT_EQ(be32(20), 1280u);
  EXPECT_EQ(world.time().frameCount, 0u);
}

TEST_F(DriverTest, KeysAreDeliveredOneAFrame) {
  Check({
      {"key a", R"({"ok":true,"frames":1})"},
      {"key É", R"({"ok":true,"frames":1})"},
      {"type Öx ね", R"({"ok":true,"frames":4})"},
      {"key backspace", R"({"ok":true,"frames":1})"},
      {"key Back", R"({"ok":true,"frames":1})"},
      // The keyboard focus: words by Tab and Shift+Tab, buttons by Enter and the arrows.
      {"key tab", R"({"ok":true,"frames":1})"},
      {"key Shift+Tab", R"({"ok":true,"frames":1})"},
      {"key enter", R"({"ok":true,"frames":1})"},
      {"key left", R"({"ok":true,"frames":1})"},
      {"key RIGHT", R"({"ok":true,"frames":1})"},
      {"key up", R"({"ok":true,"frames":1})"},
      {"key down", R"({"ok":true,"frames":1})"},
      {"key shift+", R"({"ok":false,"error":"unknown key 'shift+': a letter, backspace, back, tab, shift+tab, enter, left, right, up or down"})"},
      {"get Keys", R"({"ok":true,"object":{"path":"Canvas/Keys","active":true,"text":"aÉÖx ね<BS><BACK><TAB><BACKTAB><ENTER><L><R><U><D>",
                       "rect":[60,1060,600,60]}})"},
      {"key ab", R"({"ok":false,"error":"unknown key 'ab': a letter, backspace, back, tab, shift+tab, enter, left, right, up or down"})"},
      {"key", R"({"ok":false,"error":"missing key name"})"},
      {"type", R"({"ok":false,"error":"missing text"})"},
      {"type caf\xc3", R"({"ok":false,"error":"text is not UTF-8"})"},
      {"type \xed\xa0\x80", R"({"ok":false,"error":"text is not UTF-8"})"},
      {"key \xc0\xaf", R"({"ok":false,"error":"unknown key '\ufffd\ufffd': a letter, backspace, back, tab, shift+tab, enter, left, right, up or down"})"},
      // At most a thousand characters a line, counted as characters, not bytes.
      {"type " + std::string(1001, 'a'), R"({"ok":false,"error":"text too long: 1001 characters, at most 1000"})"},
      {"type " + Repeat("ж", 1000), R"({"ok":true,"frames":1000})"},
  });
  EXPECT_EQ(world.time().frameCount, 1015u) << "one frame a key or a character";
}

TEST_F(DriverTest, TimeMovesOnlyByTheFramesACommandRuns) {
  auto answers = Drive("wait 0.5\nframes 3\nget Play\ntree\nscene\nframes 0\nwait 0\nkey a\ntap Play\nframes 0\n");
  ASSERT_EQ(answers.size(), 10u);
  EXPECT_EQ(answers[0]["frames"], 30);
  EXPECT_EQ(answers[1]["frames"], 3);
  EXPECT_EQ(answers[5]["frames"], 0);
  EXPECT_DOUBLE_EQ(answers[5]["time"].get<double>(), 0.55);
  EXPECT_DOUBLE_EQ(answers[6]["time"].get<double>(), 0.55);
  EXPECT_DOUBLE_EQ(answers[9]["time"].get<double>(), 0.583) << "a key and a tap take a frame each";
  EXPECT_EQ(world.time().frameCount, 35u);
}

TEST_F(DriverTest, BadCommandsAndArgumentsAreErrorAnswers) {
  Check({
      {"", R"({"ok":false,"error":"empty command"})"},
      {"   \t", R"({"ok":false,"error":"empty command"})"},
      {"jump", R"({"ok":false,"error":"unknown command 'jump'"})"},
      {"SCENE", R"({"ok":false,"error":"unknown command 'SCENE'"})"},
      {"scene Menu", R"({"ok":false,"error":"'scene' takes no argument"})"},
      {"save now", R"({"ok":false,"error":"'save' takes no argument"})"},
      {"wait", R"({"ok":false,"error":"bad seconds '': a number from 0 to 3600"})"},
      {"wait -1", R"({"ok":false,"error":"bad seconds '-1': a number from 0 to 3600"})"},
      {"wait nan", R"({"ok":false,"error":"bad seconds 'nan': a number from 0 to 3600"})"},
      {"wait inf", R"({"ok":false,"error":"bad seconds 'inf': a number from 0 to 3600"})"},
      {"wait 1e9", R"({"ok":false,"error":"bad seconds '1e9': a number from 0 to 3600"})"},
      {"wait 2s", R"({"ok":false,"error":"bad seconds '2s': a number from 0 to 3600"})"},
      {"frames 1.5", R"({"ok":false,"error":"bad frame count '1.5': a whole number from 0 to 1000000"})"},
      {"frames -2", R"({"ok":false,"error":"bad frame count '-2': a whole number from 0 to 1000000"})"},
      {"frames 99999999999", R"({"ok":false,"error":"bad frame count '99999999999': a whole number from 0 to 1000000"})"},
      {"frames", R"({"ok":false,"error":"bad frame count '': a whole number from 0 to 1000000"})"},
      // Decimal numbers only.
      {"wait 0x10", R"({"ok":false,"error":"bad seconds '0x10': a number from 0 to 3600"})"},
      {"wait 1e3", R"({"ok":false,"error":"bad seconds '1e3': a number from 0 to 3600"})"},
      {"wait +1", R"({"ok":false,"error":"bad seconds '+1': a number from 0 to 3600"})"},
      {"wait 1.2.3", R"({"ok":false,"error":"bad seconds '1.2.3': a number from 0 to 3600"})"},
      {"wait .", R"({"ok":false,"error":"bad seconds '.': a number from 0 to 3600"})"},
      {"wait 3600.5", R"({"ok":false,"error":"bad seconds '3600.5': a number from 0 to 3600"})"},
      {"frames 0x10", R"({"ok":false,"error":"bad frame count '0x10': a whole number from 0 to 1000000"})"},
      {"frames +5", R"({"ok":false,"error":"bad frame count '+5': a whole number from 0 to 1000000"})"},
      // A NUL is a broken line wherever it stands.
      {"key \0"s, R"({"ok":false,"error":"bad line: it holds a NUL character"})"},
      {"type a\0b"s, R"({"ok":false,"error":"bad line: it holds a NUL character"})"},
      {"scene\0"s, R"({"ok":false,"error":"bad line: it holds a NUL character"})"},
      {"save", R"({"ok":false,"error":"no save record"})"},
      {"scene", R"({"ok":true,"scene":"Menu"})"},
  });
  EXPECT_EQ(world.time().frameCount, 0u) << "no error moved time";
}

TEST_F(DriverTest, SaveAnswersWithTheRecordsJsonForm) {
  Check({{"save", R"({"ok":true,"save":{"coins":105,"gameDatas":[{"wordsFound":["CAT"]}]}})"}},
        [](engine::World&) -> std::optional<app::Driver::Json> {
          return app::Driver::Json::parse(R"({"coins":105,"gameDatas":[{"wordsFound":["CAT"]}]})");
        });
}

struct EndCase {
  const char* name;
  std::string script;
  size_t answers;
};

class DriverEnd : public DriverTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DriverEnd, QuitOrTheEndOfInputEndsWithExitCodeZero) {
  int code = -1;
  auto answers = Drive(GetParam().script, {}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(answers.size(), GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(Endings, DriverEnd,
                         ::testing::Values(EndCase{"Quit", "scene\nquit\nscene\n", 2},
                                           EndCase{"QuitWithArgument", "quit now\nscene\n", 2},
                                           EndCase{"EndOfInput", "scene\nframes 1", 2},
                                           EndCase{"NoInput", "", 0},
                                           EndCase{"WindowsLineEnds", "scene\r\nquit\r\n", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverTest, TheGameAskingToQuitEndsTheSession) {
  world.application().Quit();
  int code = -1;
  auto answers = Drive("frames 5\nscene\n", {}, &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(answers.size(), 1u) << "the answer to the command under way, then the end";
  EXPECT_EQ(answers[0]["frames"], 0);
  EXPECT_EQ(world.time().frameCount, 0u);
}

}  // namespace
