#include "kelvash/game/word_highlighter.h"

#include "engine/input.h"
#include "engine/world.h"

void WordHighlighter::SetSelected(bool selected) {
  auto* sprite = renderer.get();
  if (!sprite) return;
  sprite->color = (selected ? selectedColor : defaultColor).ToColor();
  sprite->sortingOrder = selected ? 2 : 1;
}

void WordHighlighter::OnTap() {
  if (world().input().pointerOverUI()) return;
  OnHighlighClicked.Invoke(this);
}
