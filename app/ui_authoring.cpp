/*
 * Turns the definitions of scene code into engine objects with their components set. The overloads
 * that take a box first make a rectangle and then hand it to the one that fills an existing
 * object; Button and Panel are put together from these same pieces. Sprites are made anew on every
 * call, so a caller may change its own without touching another's.
 */
#include "app/ui_authoring.h"

#include <algorithm>

#include "engine/shapes.h"
#include "engine/ui_builder.h"
#include "kelvash/localization/localized_string.h"

namespace app {
namespace {

// A button's label keeps this far from its sides, inside the rounded ends.
constexpr float kLabelInset = 14;

}  // namespace

// The name is what follows the last slash, "tile.png" for "showcase/tile.png". An address without
// a slash is kept whole, since npos + 1 wraps to 0. The picture itself is not read here.
std::shared_ptr<engine::Sprite> Picture(const std::string& address, float pixelsPerUnit) {
  auto s = std::make_shared<engine::Sprite>();
  s->name = address.substr(address.find_last_of('/') + 1);
  s->address = address;
  s->pixelsPerUnit = pixelsPerUnit;
  return s;
}

engine::GameObject* Rect(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box) {
  return engine::ui::TopRect(w, name, parent, box.x, box.top, box.width, box.height);
}

engine::Text* Label(engine::GameObject* o, const LabelDef& def) {
  // With a key, the text starts out as the key itself and `def.text` becomes the suffix that
  // LocalizedString is given below.
  auto* text = engine::ui::AddText(o, def.key.empty() ? def.text : def.key, def.size, def.color, def.bold, def.takesHits);
  text->wrap = def.wrap;
  // Keeps the smallest size from exceeding the largest: a label of size 17 with the default
  // minimum of 20 gets 17 for both, so it cannot shrink.
  text->minFontSize = std::min(def.minSize, def.size);
  text->key = def.key;
  if (!def.key.empty())
    o->AddComponent<kelvash::localization::LocalizedString>(
        [&](kelvash::localization::LocalizedString& l) { l.suffix = def.text; });
  return text;
}

engine::Text* Label(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box,
                    const LabelDef& def) {
  return Label(Rect(w, parent, name, box), def);
}

std::shared_ptr<engine::Sprite> ShapeSprite(Shape shape) {
  namespace shapes = engine::shapes;
  switch (shape) {
    case Shape::None: return nullptr;
    case Shape::Rounded: return shapes::RoundedRect(kCornerRadius);
    case Shape::Pill: return shapes::Pill();
    case Shape::Circle: return shapes::Circle();
    case Shape::Coin: {
      // A gold rim, a lighter face and an upright bar, on a 64-pixel square.
      constexpr engine::Color kRim{0xE0 / 255.0f, 0xA8 / 255.0f, 0x2E / 255.0f, 1};
      // Turns a place on the 64-pixel square into a fraction of its side: 16 becomes 0.25. The
      // face starts 7 pixels inside the rim's edge on every side.
      auto at = [](float v) { return v / 64; };
      return shapes::Layered({{.x0 = at(2), .y0 = at(2), .x1 = at(62), .y1 = at(62), .roundness = 0.5f, .color = kRim},
                              {.x0 = at(9), .y0 = at(9), .x1 = at(55), .y1 = at(55), .roundness = 0.5f,
                               .color = palette::kGold},
                              {.x0 = at(27), .y0 = at(16), .x1 = at(37), .y1 = at(48), .roundness = 0.4f, .color = kRim}},
                             64, 64);
    }
  }
  // Every named shape has returned by now; only a value outside the enum gets here.
  return nullptr;
}

engine::Image* Image(engine::GameObject* o, const ImageDef& def) {
  return o->AddComponent<engine::Image>([&](engine::Image& i) {
    if (!def.picture.empty()) i.sprite = Picture(def.picture);
    // A shape replaces the picture when both are given. With neither there is no sprite, so the
    // image is a plain colour and has nothing to carry a border.
    if (def.shape != Shape::None) i.sprite = ShapeSprite(def.shape);
    if (i.sprite) i.sprite->border = def.border;
    i.color = def.color;
    i.preserveAspect = def.preserveAspect;
    i.raycastTarget = def.takesHits;
  });
}

engine::Image* Image(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box,
                     const ImageDef& def) {
  return Image(Rect(w, parent, name, box), def);
}

engine::GameObject* Button(engine::World& w, engine::GameObject* parent, const ButtonDef& def) {
  auto* o = Rect(w, parent, def.name, def.box);
  Image(o, {.shape = def.shape, .color = def.tint});
  o->AddComponent<engine::Button>();
  // Narrow buttons give up less: a width of 220 keeps the full 14 and leaves 192 for the label,
  // while a width of 100 gives min(14, 10) = 10 and leaves 80.
  const float inset = std::min(kLabelInset, def.box.width / 10);
  Label(w, o, "Label", {.x = def.box.width / 2, .width = def.box.width - 2 * inset, .height = def.box.height},
        {.text = def.text, .key = def.key, .size = def.fontSize, .color = def.ink, .bold = true, .wrap = false,
         .minSize = def.minFontSize});
  return o;
}

// Only for buttons made by Button, or others with a "Label" child that holds a Text: neither step
// checks for null.
engine::Text* LabelOf(engine::GameObject* button) { return button->FindChild("Label")->GetComponent<engine::Text>(); }

PanelParts Panel(engine::World& w, engine::GameObject* parent, const PanelDef& def) {
  // Without a box the root covers the whole canvas. Its image takes hits by default, as does the
  // card's.
  auto* root = Rect(w, parent, def.name);
  Image(root, {.color = def.dim});
  auto* content = Rect(w, root, "Content", def.content);
  Image(content, {.shape = Shape::Rounded, .color = def.color});
  return {root, content};
}

// `o` must not be null and must already be owned by a shared_ptr, or shared_from_this throws.
engine::Ref<engine::GameObject> RefOf(engine::GameObject* o) { return engine::Ref<engine::GameObject>(o->shared_from_this()); }

}  // namespace app
