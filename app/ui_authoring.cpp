#include "app/ui_authoring.h"

#include "engine/ui_builder.h"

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
  return engine::ui::TopRect(w, name, parent, x, top, width, height);
}

engine::Text* Label(engine::GameObject* o, const std::string& text, float size, engine::Color color, bool bold) {
  return engine::ui::AddText(o, text, size, color, bold);
}

engine::GameObject* ButtonRect(engine::World& w, const std::string& name, engine::GameObject* parent, float x,
                               float top, float width, float height, const std::string& text, engine::Color tint,
                               engine::Color ink, float fontSize) {
  auto* o = Rect(w, name, parent, x, top, width, height);
  o->AddComponent<engine::Image>([&](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = tint;
  });
  o->AddComponent<engine::Button>();
  auto* label = Rect(w, "Label", o, width / 2, 0, width, height);
  Label(label, text, fontSize, ink, true)->raycastTarget = false;
  return o;
}

}  // namespace app
