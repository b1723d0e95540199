#include "app/ui_authoring.h"

#include "engine/ui_builder.h"
#include "kelvash/localization/localized_string.h"

namespace app {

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
  auto* text = engine::ui::AddText(o, def.key.empty() ? def.text : def.key, def.size, def.color, def.bold, def.takesHits);
  if (!def.key.empty())
    o->AddComponent<kelvash::localization::LocalizedString>(
        [&](kelvash::localization::LocalizedString& l) { l.suffix = def.text; });
  return text;
}

engine::Text* Label(engine::World& w, engine::GameObject* parent, const std::string& name, const Box& box,
                    const LabelDef& def) {
  return Label(Rect(w, parent, name, box), def);
}

engine::Image* Image(engine::GameObject* o, const ImageDef& def) {
  return o->AddComponent<engine::Image>([&](engine::Image& i) {
    if (!def.picture.empty()) i.sprite = Picture(def.picture);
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
  Image(o, {.picture = pictures::kRounded, .color = def.tint});
  o->AddComponent<engine::Button>();
  Label(w, o, "Label", {.x = def.box.width / 2, .width = def.box.width, .height = def.box.height},
        {.text = def.text, .key = def.key, .size = def.fontSize, .color = def.ink, .bold = true});
  return o;
}

engine::Text* LabelOf(engine::GameObject* button) { return button->FindChild("Label")->GetComponent<engine::Text>(); }

PanelParts Panel(engine::World& w, engine::GameObject* parent, const PanelDef& def) {
  auto* root = Rect(w, parent, def.name);
  Image(root, {.color = def.dim});
  auto* content = Rect(w, root, "Content", def.content);
  Image(content, {.picture = pictures::kRounded, .color = def.color});
  return {root, content};
}

engine::Ref<engine::GameObject> RefOf(engine::GameObject* o) { return engine::Ref<engine::GameObject>(o->shared_from_this()); }

}  // namespace app
