#include "app/keyboard_focus.h"

#include <cmath>
#include <limits>
#include <vector>

#include "app/ui_authoring.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_data.h"

namespace app {

// ---- words ----

void WordFocus::Update() {
  auto* board = field.get();
  auto state = board && board->gameData ? board->gameData->Value() : nullptr;
  if (state && state->selectedWord) anchor_ = state->selectedWord->word;
  auto& input = world().input();
  if (input.GetKeyDown(engine::Key::Tab)) Move(1);
  if (input.GetKeyDown(engine::Key::BackTab)) Move(-1);
}

bool WordFocus::Move(int step) {
  auto* board = field.get();
  auto state = board && board->gameData ? board->gameData->Value() : nullptr;
  if (!board || !state) return false;
  const auto& strips = board->_wordHighlighters;
  const int n = static_cast<int>(strips.size());
  int from = -1;
  for (int i = 0; i < n; ++i)
    if (strips[i]->word && strips[i]->word->word == anchor_) from = i;
  // Nothing selected yet: Tab starts before the first word, Shift+Tab after the last.
  if (from < 0) from = step > 0 ? -1 : n;
  for (int k = 1; k <= n; ++k) {
    const int i = ((from + step * k) % n + n) % n;
    auto* strip = strips[i];
    if (!strip->word || GameData::Contains(state->wordsFound, strip->word->word)) continue;
    if (state->selectedWord == strip->word) return false;  // the only unfound word is the selected one
    strip->Select();
    return true;
  }
  return false;
}

// ---- buttons ----

namespace {

// The ring's bars: a white band outside the button and a dark line inside
// it, so the focus shows on light and on dark buttons alike.
void Bars(engine::World& w, engine::GameObject* ring, float from, float to, engine::Color color) {
  struct Side {
    const char* name;
    engine::Vec2 anchorMin, anchorMax;
    bool horizontal;
    float sign;  // away from the middle along the bar's normal
  };
  const Side sides[] = {{"Top", {0, 1}, {1, 1}, true, 1},
                        {"Bottom", {0, 0}, {1, 0}, true, -1},
                        {"Left", {0, 0}, {0, 1}, false, -1},
                        {"Right", {1, 0}, {1, 1}, false, 1}};
  const float thickness = to - from, middle = (from + to) / 2;
  for (const auto& side : sides) {
    auto* bar = w.CreateObject(std::string(side.name) + (from < 0 ? "Inner" : "Outer"), ring);
    auto* rect = bar->AddComponent<engine::RectTransform>();
    rect->anchorMin = side.anchorMin;
    rect->anchorMax = side.anchorMax;
    if (side.horizontal) {
      rect->sizeDelta = {2 * to, thickness};
      rect->anchoredPosition = {0, side.sign * middle};
    } else {
      rect->sizeDelta = {thickness, 2 * to};
      rect->anchoredPosition = {side.sign * middle, 0};
    }
    bar->AddComponent<engine::Image>([&](engine::Image& i) {
      i.color = color;
      i.raycastTarget = false;
    });
  }
}

}  // namespace

engine::GameObject* ButtonFocus::focused() const { return focused_.get(); }

void ButtonFocus::OnDestroy() {
  // The ring may hang on a button that outlives the scene (a service's dialog).
  if (auto* ring = ring_.get()) world().Destroy(ring);
}

void ButtonFocus::Update() {
  auto& input = world().input();
  // A focused button that a panel now covers, or that went away, loses the focus.
  if (auto* current = focused_.get()) {
    bool reachable = false;
    for (const auto& r : input.ReachableButtons()) reachable = reachable || r.object == current;
    if (!reachable) Focus(nullptr);
  }
  if (input.GetKeyDown(engine::Key::Left)) Move(-1, 0);
  if (input.GetKeyDown(engine::Key::Right)) Move(1, 0);
  if (input.GetKeyDown(engine::Key::Up)) Move(0, -1);
  if (input.GetKeyDown(engine::Key::Down)) Move(0, 1);
  if (input.GetKeyDown(engine::Key::Return)) Press();
}

void ButtonFocus::Move(float dx, float dy) {
  const auto buttons = world().input().ReachableButtons();
  if (buttons.empty()) return;
  const engine::Input::Reachable* current = nullptr;
  for (const auto& b : buttons)
    if (b.object == focused_.get()) current = &b;
  if (!current) {
    // The first button in reading order: top to bottom, then left to right.
    const engine::Input::Reachable* first = &buttons.front();
    for (const auto& b : buttons) {
      const auto p = b.rect.center(), q = first->rect.center();
      if (p.y < q.y - 1 || (std::abs(p.y - q.y) <= 1 && p.x < q.x)) first = &b;
    }
    return Focus(first->object);
  }
  // The nearest button whose middle lies that way, the straight way ahead
  // counting less than the way across.
  const auto from = current->rect.center();
  const engine::Input::Reachable* best = nullptr;
  float bestScore = std::numeric_limits<float>::max();
  for (const auto& b : buttons) {
    if (&b == current) continue;
    const auto p = b.rect.center();
    const float along = (p.x - from.x) * dx + (p.y - from.y) * dy;
    const float across = std::abs((p.x - from.x) * dy - (p.y - from.y) * dx);
    if (along <= 1) continue;
    const float score = along + 2 * across;
    if (score < bestScore) bestScore = score, best = &b;
  }
  if (best) Focus(best->object);
}

void ButtonFocus::Press() {
  if (auto* button = focused_.get()) world().Tap(button);
}

void ButtonFocus::Focus(engine::GameObject* button) {
  focused_ = button ? engine::Ref<engine::GameObject>(button->shared_from_this()) : engine::Ref<engine::GameObject>();
  auto* ring = ring_.get();
  if (!button) {
    if (ring) ring->SetActive(false);
    return;
  }
  if (!ring) {
    ring = world().CreateObject(kRingName, gameObject());
    auto* rect = ring->AddComponent<engine::RectTransform>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    Bars(world(), ring, 0, kRingWidth, palette::kWhite);
    Bars(world(), ring, -3, 0, palette::kInk);
    ring_ = engine::Ref<engine::GameObject>(ring->shared_from_this());
  }
  // Laid over the button as its last child: it moves, scales and hides with it.
  ring->SetParent(button);
  ring->SetActive(true);
}

}  // namespace app
