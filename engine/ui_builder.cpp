/*
 * Builds interface objects in two steps: a helper creates an object with its rectangle, then
 * AddText and FitInBox put text on it. The World owns the objects; callers get plain pointers.
 */
#include "engine/ui_builder.h"

#include <algorithm>

namespace engine::ui {

GameObject* TopRect(World& w, const std::string& name, GameObject* parent, float x, float top, float width,
                    float height) {
  auto* o = w.CreateObject(name, parent);
  o->AddComponent<RectTransform>([&](RectTransform& r) {
    r.anchorMin = r.anchorMax = {0, 1};
    r.pivot = {0.5f, 1};
    // With the pivot on the top edge, top = 40 and height = 100 cover 40 to 140 below the parent's
    // top.
    r.anchoredPosition = {x, -top};
    r.sizeDelta = {width, height};
  });
  return o;
}

GameObject* CenterRect(World& w, const std::string& name, GameObject* parent, float x, float y, float width,
                       float height) {
  auto* o = w.CreateObject(name, parent);
  o->AddComponent<RectTransform>([&](RectTransform& r) {
    // Anchors and pivot stay at their defaults, which this placement relies on.
    r.anchoredPosition = {x, y};
    r.sizeDelta = {width, height};
  });
  return o;
}

GameObject* DialogRoot(World& w, const std::string& name, Color dim, int sortingOrder) {
  auto* root = w.CreateObject(name);
  // Scene switches destroy only the active scene's roots, so this one stays until destroyed
  // explicitly.
  w.DontDestroyOnLoad(root);
  root->AddComponent<Canvas>([&](Canvas& c) { c.sortingOrder = sortingOrder; });
  root->AddComponent<RectTransform>([](RectTransform& r) {
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
  });
  root->AddComponent<Image>([&](Image& i) { i.color = dim; });
  return root;
}

Text* AddText(GameObject* o, const std::string& text, float size, Color color, bool bold, bool takesHits) {
  return o->AddComponent<Text>([&](Text& t) {
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.bold = bold;
    t.raycastTarget = takesHits;
  });
}

Text* FitInBox(Text* text, float minSize) {
  text->wrap = true;
  // Keeps the minimum from exceeding the font size: 20 with size 16 gives 16. Set fontSize first.
  text->minFontSize = std::min(minSize, text->fontSize);
  return text;
}

}  // namespace engine::ui
