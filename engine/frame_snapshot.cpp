/*
 * Compares a new draw list with a stored copy of the last differing one and replaces the copy when
 * something differs. Pointers alone would miss a sprite or text edited in place, so the values
 * behind them are copied by Fill and checked by Same.
 */
#include "engine/frame_snapshot.h"

#include "engine/graphics.h"

namespace engine {
namespace {

bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool SameRect(const ScreenRect& a, const ScreenRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Alignment is 0 to 2, so it stays clear of the flag bits: right-aligned, bold and shaped gives 2
// + 8 + 16 = 26.
int StyleOf(const Text& t) { return static_cast<int>(t.alignment) | (t.bold ? 8 : 0) | (t.rtlShaping ? 16 : 0); }

}  // namespace

void FrameSnapshot::Fill(Item& out, const DrawItem& in) {
  out.item = in;
  out.spriteBytes = in.sprite ? in.sprite->bytes.get() : nullptr;
  if (in.sprite) {
    out.spriteAddress = in.sprite->address;
    out.spriteRegion[0] = in.sprite->x, out.spriteRegion[1] = in.sprite->y;
    out.spriteRegion[2] = in.sprite->w, out.spriteRegion[3] = in.sprite->h;
    out.spriteBorder = in.sprite->border;
    out.spriteShape = in.sprite->shape;
  } else {
    // The region keeps its old numbers here; Same reads it only when there is a sprite.
    out.spriteAddress.clear();
    out.spriteBorder = {};
    out.spriteShape.clear();
  }
  if (in.kind == DrawKind::Text && in.graphic) {
    const auto& text = static_cast<const Text&>(*in.graphic);
    out.text = text.text;
    out.textStyle = StyleOf(text);
  } else {
    out.text.clear();
    out.textStyle = 0;
  }
}

bool FrameSnapshot::Same(const Item& a, const DrawItem& b) {
  const DrawItem& i = a.item;
  // Stored pointers are compared but not followed, since their objects may be gone; only the new
  // frame's are dereferenced. Floats must match exactly, so the smallest move counts as a change.
  if (i.kind != b.kind || i.object != b.object || i.graphic != b.graphic || i.sprite != b.sprite ||
      !SameRect(i.rect, b.rect) || i.mirrored != b.mirrored || i.angle != b.angle || !SameColor(i.color, b.color) ||
      i.fontPoints != b.fontPoints || i.textScaleX != b.textScaleX || i.interface != b.interface ||
      i.spritePoints != b.spritePoints)
    return false;
  if (b.sprite) {
    if (a.spriteBytes != b.sprite->bytes.get() || a.spriteAddress != b.sprite->address ||
        a.spriteRegion[0] != b.sprite->x || a.spriteRegion[1] != b.sprite->y || a.spriteRegion[2] != b.sprite->w ||
        a.spriteRegion[3] != b.sprite->h || !(a.spriteBorder == b.sprite->border) || a.spriteShape != b.sprite->shape)
      return false;
  }
  if (b.kind == DrawKind::Text && b.graphic) {
    const auto& text = static_cast<const Text&>(*b.graphic);
    if (a.text != text.text || a.textStyle != StyleOf(text)) return false;
  }
  return true;
}

bool FrameSnapshot::Take(const DrawList& frame) {
  // Colliders and raycastTarget take no part: a change in those alone returns false.
  bool same = valid_ && items_.size() == frame.items.size() && SameColor(background_, frame.background);
  for (std::size_t i = 0; same && i < frame.items.size(); ++i) same = Same(items_[i], frame.items[i]);
  if (same) return false;
  items_.resize(frame.items.size());
  for (std::size_t i = 0; i < frame.items.size(); ++i) Fill(items_[i], frame.items[i]);
  background_ = frame.background;
  valid_ = true;
  return true;
}

}  // namespace engine
