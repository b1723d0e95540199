#include "kelvash/game/word_highlighter.h"

#include "engine/input.h"
#include "engine/world.h"

void WordHighlighter::SetSelected(bool selected) {
  auto* sprite = renderer.get();
  if (!sprite) return;
  sprite->color = (selected ? selectedColor : defaultColor).ToColor();
  sprite->sortingOrder = selected ? 2 : 1;
  if (auto* ring = outline.get()) {
    ring->gameObject()->SetActive(selected);
    // The strip is stretched along its word: the outline keeps one width.
    // (The picture's own size wins over a renderer's size: the ring is scaled.)
    const auto& scale = gameObject()->transform.localScale;
    auto grow = [this](float size, float stretch) {
      return size * stretch != 0 ? 1 + 2 * outlineWidth / (size * stretch) : 1.0f;
    };
    ring->gameObject()->transform.localScale = {grow(sprite->size.x, scale.x), grow(sprite->size.y, scale.y), 1};
    // Under its strip, with the other strips: it shows around the strip's free sides.
    ring->sortingOrder = 1;
  }
}

void WordHighlighter::Select() { OnHighlighClicked.Invoke(this); }

void WordHighlighter::OnTap() {
  if (world().input().pointerOverUI()) return;
  OnHighlighClicked.Invoke(this);
}
