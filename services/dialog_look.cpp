/*
 * Keeps one shared look for all dialogs and builds their texts, labels and shapes from it. SetLook
 * replaces the stored copy under a mutex and CurrentLook hands out a copy, so an open dialog keeps
 * the look it started with. Say asks the look's `translate` for a key and falls back to the
 * English words it was given.
 */
#include "services/dialog_look.h"

#include <cmath>
#include <mutex>

#include "engine/object.h"
#include "engine/shapes.h"
#include "engine/ui_builder.h"

namespace services::dialogs {
namespace {

std::mutex g_mutex;
// Built on first use, default sprite included. Callers hold g_mutex while they use the reference.
Look& Stored() {
  static Look look;
  return look;
}

void ReplaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains the placeholder is not
  // replaced again without end.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::shared_ptr<engine::Sprite> Look::DefaultRounded() {
  // The corners of the game's buttons and panels, drawn at the size shown.
  return engine::shapes::RoundedRect(18);
}

void SetLook(Look look) {
  std::lock_guard lock(g_mutex);
  Stored() = std::move(look);
}

Look CurrentLook() {
  std::lock_guard lock(g_mutex);
  return Stored();
}

std::string Say(const std::string& key, std::string_view english) {
  std::function<std::string(const std::string&)> translate;
  {
    std::lock_guard lock(g_mutex);
    // Copied out, so the game's function runs without the lock and may call Say or CurrentLook
    // itself.
    translate = Stored().translate;
  }
  if (!translate) return std::string(english);
  std::string text = translate(key);
  if (text.empty() || text == key) return std::string(english);
  return text;
}

std::string Say(const std::string& key, std::string_view english, std::string_view placeholder,
                std::string_view value) {
  std::string text = Say(key, english);
  if (text.find(placeholder) == std::string::npos) text = english;
  ReplaceAll(text, placeholder, value);
  return text;
}

engine::Text* AddWords(engine::GameObject* o, const std::string& key, const std::string& text, float size,
                       engine::Color color, bool bold, bool wrap) {
  return o->AddComponent<engine::Text>([&](engine::Text& t) {
    t.text = text;
    t.key = key;
    t.fontSize = size;
    // A size of 28 may shrink to 17 (16.8 rounded).
    t.minFontSize = std::round(size * 0.6f);
    t.wrap = wrap;
    t.color = color;
    t.bold = bold;
    t.raycastTarget = false;
  });
}

engine::Text* AddButtonLabel(engine::World& w, engine::GameObject* button, float width, float height,
                             const std::string& key, const std::string& text, float size, engine::Color color) {
  // The corners' radius each side, and a little air.
  constexpr float kInset = 18 + 6;
  // A button of 260 x 88 gives its label 212 x 80.
  return AddWords(engine::ui::CenterRect(w, "Label", button, 0, 0, width - 2 * kInset, height - 8), key, text, size,
                  color, true, false);
}

engine::Image* AddShape(engine::GameObject* o, const Look& look, engine::Color color, bool takesHits) {
  return o->AddComponent<engine::Image>([&](engine::Image& i) {
    i.sprite = look.rounded;
    i.color = color;
    i.raycastTarget = takesHits;
  });
}

}  // namespace services::dialogs
