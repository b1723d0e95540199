#pragma once
// Small helpers for authoring interface objects on the 720 x 1280 canvas.
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "engine/world.h"

namespace app {

// A picture from the content folder.
std::shared_ptr<engine::Sprite> Picture(const std::string& address, float pixelsPerUnit = 100);

// A rectangle hung from the top of its parent: `top` points down from the
// parent's top edge, centred horizontally at `x` from its left edge.
engine::GameObject* Rect(engine::World& w, const std::string& name, engine::GameObject* parent, float x, float top,
                         float width, float height);

engine::Text* Label(engine::GameObject* o, const std::string& text, float size, engine::Color color,
                    bool bold = false);

}  // namespace app
