#pragma once
// What a frame shows, by value, so a window can tell that the frame it is
// about to draw is the one on screen already and leave the screen alone: an
// idle menu then costs a frame's layout, not a frame's painting.
#include <string>
#include <vector>

#include "engine/draw_list.h"

namespace engine {

class FrameSnapshot {
 public:
  // True when `frame` shows anything other than the frame last taken; the
  // snapshot then holds `frame`.
  bool Take(const DrawList& frame);
  // The next Take reports a change (the window was uncovered or resized).
  void Forget() { valid_ = false; }

 private:
  struct Item {
    DrawItem item;
    const void* spriteBytes = nullptr;  // a downloaded picture replaced in place
    std::string spriteAddress;
    int spriteRegion[4] = {0, 0, 0, 0};
    SpriteBorder spriteBorder;
    std::vector<ShapeLayer> spriteShape;
    std::string text;
    int textStyle = 0;  // alignment, bold, shaping
  };
  static void Fill(Item& out, const DrawItem& in);
  static bool Same(const Item& a, const DrawItem& b);

  std::vector<Item> items_;
  Color background_{};
  bool valid_ = false;
};

}  // namespace engine
