#include "app/ui_authoring.h"

namespace app {

std::shared_ptr<engine::Sprite> Picture(const std::string& address, float pixelsPerUnit) {
  auto s = std::make_shared<engine::Sprite>();
  s->name = address.substr(address.find_last_of('/') + 1);
  s->address = address;
  s->pixelsPerUnit = pixelsPerUnit;
  return s;
}

engine::GameObject* Rect(engine::World& w, const std::string& name, engine::GameObject* parent, float x, float top,
                         float width, float height) {
  auto* o = w.CreateObject(name, parent);
  o->AddComponent<engine::RectTransform>([&](engine::RectTransform& r) {
    r.anchorMin = r.anchorMax = {0, 1};
    r.pivot = {0.5f, 1};
    r.anchoredPosition = {x, -top};
    r.sizeDelta = {width, height};
  });
  return o;
}

engine::Text* Label(engine::GameObject* o, const std::string& text, float size, engine::Color color, bool bold) {
  return o->AddComponent<engine::Text>([&](engine::Text& t) {
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.bold = bold;
  });
}

}  // namespace app
