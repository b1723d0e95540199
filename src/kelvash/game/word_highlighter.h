#pragma once
// The tappable strip under a word of the board.
#include <memory>

#include "engine/callback_list.h"
#include "engine/graphics.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/game/levels.h"

class WordHighlighter : public engine::Component {
 public:
  void SetSelected(bool selected);
  void OnTap() override;
  // Selects the word as a tap on the strip does, wherever the pointer is
  // (the keyboard's way).
  void Select();

  engine::CallbackList<WordHighlighter, WordHighlighter*> OnHighlighClicked;
  std::shared_ptr<WordData> word;  // set by the board
  // Authored on the strip template.
  engine::Ref<engine::SpriteRenderer> renderer;
  engine::Color32 defaultColor{46, 53, 96, 255};
  engine::Color32 selectedColor{255, 214, 89, 255};
  // Shown around the selected strip, so the selection is not told by its
  // colour alone: `outlineWidth` world units on every side, whatever the
  // strip's length.
  engine::Ref<engine::SpriteRenderer> outline;
  float outlineWidth = 0.12f;
};
