#pragma once
// Small helpers for authoring interface objects on the 720 x 1280 canvas.
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "engine/world.h"

namespace app {

// The game's palette.
namespace palette {
inline constexpr engine::Color kBackground{0x21 / 255.0f, 0x26 / 255.0f, 0x44 / 255.0f, 1};  // deep navy
inline constexpr engine::Color kPanel{0x2E / 255.0f, 0x35 / 255.0f, 0x60 / 255.0f, 1};       // lighter navy
inline constexpr engine::Color kGold{1.0f, 0xD6 / 255.0f, 0x59 / 255.0f, 1};                 // coins, main buttons
inline constexpr engine::Color kInk{0x24 / 255.0f, 0x26 / 255.0f, 0x40 / 255.0f, 1};         // text on light tiles
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kSoft{0.78f, 0.82f, 0.95f, 1};  // secondary text on dark
}  // namespace palette

// A picture from the content folder.
std::shared_ptr<engine::Sprite> Picture(const std::string& address, float pixelsPerUnit = 100);

// A rectangle hung from the top of its parent: `top` points down from the
// parent's top edge, centred horizontally at `x` from its left edge.
engine::GameObject* Rect(engine::World& w, const std::string& name, engine::GameObject* parent, float x, float top,
                         float width, float height);

engine::Text* Label(engine::GameObject* o, const std::string& text, float size, engine::Color color,
                    bool bold = false);

// A rounded button hung from the top of its parent, with its text on a child
// "Label" that lets taps through to the button.
engine::GameObject* ButtonRect(engine::World& w, const std::string& name, engine::GameObject* parent, float x,
                               float top, float width, float height, const std::string& text, engine::Color tint,
                               engine::Color ink, float fontSize);

}  // namespace app
