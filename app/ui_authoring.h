#pragma once
// Helpers for authoring interface objects on the 720 x 1280 canvas. Each takes
// a definition whose defaults are the common case, set by name where it
// differs:
//   Button(w, bar, {.name = "HomeButton", .box = kHome, .key = "home", .tint = kPanel});
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "engine/world.h"

namespace app {

// The game's palette.
namespace palette {
inline constexpr engine::Color kBackground{0x21 / 255.0f, 0x26 / 255.0f, 0x44 / 255.0f, 1};  // deep navy
inline constexpr engine::Color kPanel{0x2E / 255.0f, 0x35 / 255.0f, 0x60 / 255.0f, 1};       // lighter navy
inline constexpr engine::Color kRow{0x3A / 255.0f, 0x43 / 255.0f, 0x78 / 255.0f, 1};         // rows, second buttons on a panel
inline constexpr engine::Color kGold{1.0f, 0xD6 / 255.0f, 0x59 / 255.0f, 1};                 // coins, main buttons
inline constexpr engine::Color kInk{0x24 / 255.0f, 0x26 / 255.0f, 0x40 / 255.0f, 1};         // text on light tiles
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kSoft{0.78f, 0.82f, 0.95f, 1};  // secondary text on dark
inline constexpr engine::Color kDim{0, 0, 0, 0.33f};           // behind a panel
}  // namespace palette

// The pictures the scenes share.
namespace pictures {
inline constexpr const char* kVideo = "Assets/Texture/Game/video.svg";
inline constexpr const char* kGear = "Assets/Texture/Game/gear.svg";  // settings: no word is short enough in every language
}  // namespace pictures

// Shapes drawn in code at the size they are shown (engine/shapes.h), so
// corners stay round and crisp at any window size; tinted by the image's
// colour (the coin has its own).
enum class Shape {
  None,
  Rounded,  // the one style of buttons, cards and panels: corners of kCornerRadius
  Pill,     // ends fully round
  Circle,   // round in any box
  Coin,
};
inline constexpr float kCornerRadius = 18;
// A new sprite of `shape`; null for None.
std::shared_ptr<engine::Sprite> ShapeSprite(Shape shape);

// Where a rectangle sits in its parent: hung from the parent's top edge
// (`top` points down), centred horizontally at `x` from its left edge. The
// default is the whole canvas.
struct Box {
  float x = 360;
  float top = 0;
  float width = 720;
  float height = 1280;
};

// A picture from the content folder.
std::shared_ptr<engine::Sprite> Picture(const std::string& address, float pixelsPerUnit = 100);

engine::GameObject* Rect(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box = {});

// The smallest size a text shrinks to, to fit its box: still readable on a
// phone held at arm's length.
inline constexpr float kSmallestText = 20;

struct LabelDef {
  std::string text{};
  // A key of the translation tables: the label shows its text in the
  // player's language, then `text` after it (a price, say).
  std::string key{};
  float size = 36;  // the largest size
  engine::Color color = palette::kWhite;
  bool bold = false;
  // A label lets taps through to what lies below unless told otherwise.
  bool takesHits = false;
  // Texts stay inside their box in every language: lines wrap between
  // words (or Japanese characters) and the size shrinks down to `minSize`.
  bool wrap = true;
  float minSize = kSmallestText;
};

engine::Text* Label(engine::GameObject* o, const LabelDef& def);
// A rectangle that holds only a label.
engine::Text* Label(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box,
                    const LabelDef& def);

struct ImageDef {
  std::string picture{};  // content address; empty: a plain colour
  Shape shape = Shape::None;  // a drawn shape instead of a picture
  // A nine-slice picture's borders in its pixels; all 0: it stretches whole.
  engine::SpriteBorder border{};
  engine::Color color = palette::kWhite;
  bool preserveAspect = false;
  bool takesHits = true;  // decorations set it false
};

engine::Image* Image(engine::GameObject* o, const ImageDef& def);
// A rectangle that holds only an image.
engine::Image* Image(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box,
                     const ImageDef& def);

struct ButtonDef {
  std::string name{};
  Box box{};
  std::string text{};
  std::string key{};  // as a label's
  engine::Color tint = palette::kGold;
  engine::Color ink = palette::kInk;
  float fontSize = 36;  // the largest; the label shrinks to fit the button
  float minFontSize = kSmallestText;
  Shape shape = Shape::Rounded;
};

// A rounded button with its text on a child "Label" that lets taps through
// to the button: one line, shrunk to fit, clear of the rounded ends.
engine::GameObject* Button(engine::World& w, engine::GameObject* parent, const ButtonDef& def);
// The button's own label.
engine::Text* LabelOf(engine::GameObject* button);
// Calls `action` on `owner` when the button is clicked, for as long as `owner` lives.
template <typename Owner, typename Action>
void OnClick(engine::GameObject* button, Owner& owner, Action action) {
  button->GetComponent<engine::Button>()->onClick.Connect(owner, std::move(action));
}

// A panel of the game: `name` dims the whole canvas and holds a rounded
// "Content" card at `content`.
struct PanelDef {
  std::string name{};
  Box content{};
  engine::Color dim = palette::kDim;
  engine::Color color = palette::kPanel;
};

struct PanelParts {
  engine::GameObject* root = nullptr;
  engine::GameObject* content = nullptr;
};

PanelParts Panel(engine::World& w, engine::GameObject* parent, const PanelDef& def);

engine::Ref<engine::GameObject> RefOf(engine::GameObject* o);

}  // namespace app
