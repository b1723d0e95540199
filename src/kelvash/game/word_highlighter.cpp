#include "kelvash/game/word_highlighter.h"

#include "engine/input.h"

void WordHighlighter::SetSelected(bool selected) {
  auto* sprite = renderer.get();
  if (!sprite) return;
  sprite->color = (selected ? selectedColor : defaultColor).ToColor();
  sprite->sortingOrder = selected ? 2 : 1;
}

void WordHighlighter::OnTap() {
  if (engine::Input::pointerOverUI()) return;
  OnHighlighClicked.Invoke(this);
}
