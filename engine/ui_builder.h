#pragma once
// Small helpers for building interface objects in code: the game's scenes and
// the services' own overlays and dialogs lay out the same way.
#include <string>

#include "engine/graphics.h"
#include "engine/world.h"

namespace engine::ui {

// A rectangle hung from the top of its parent: `top` points down from the
// parent's top edge, centred horizontally at `x` from its left edge.
GameObject* TopRect(World& w, const std::string& name, GameObject* parent, float x, float top, float width,
                    float height);

// A rectangle centred on the middle of its parent, moved `x` points right
// and `y` points up.
GameObject* CenterRect(World& w, const std::string& name, GameObject* parent, float x, float y, float width,
                       float height);

// The root of a dialog over the whole window: a canvas drawn above the game
// at `sortingOrder` that survives scene changes, dimmed by `dim`, which also
// takes every tap that misses what is put on it.
GameObject* DialogRoot(World& w, const std::string& name, Color dim, int sortingOrder = 1000);

// A text on `o`; `takesHits` false lets taps through to what lies below.
Text* AddText(GameObject* o, const std::string& text, float size, Color color, bool bold, bool takesHits = true);
// Lets `text` wrap between words and shrink down to `minSize` to stay inside
// its box, in any language; returns it.
Text* FitInBox(Text* text, float minSize = 20);

}  // namespace engine::ui
