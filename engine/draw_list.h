#pragma once
// What one frame shows, flattened: every visible sprite, interface image,
// text and particle, in the order it is drawn, with its rectangle in screen
// points (top-left origin, y down, the logical portrait size). A render
// backend only walks `items`; the input keeps the hit boxes of the list the
// platform showed (Input::FrameShown), so what the player sees is what the
// player taps. Interface rectangles come from engine/layout.h.
#include <functional>
#include <memory>
#include <vector>

#include "engine/fwd.h"
#include "engine/graphics.h"
#include "engine/math.h"

namespace engine {

struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 center() const { return {x + w / 2, y + h / 2}; }
};

// The camera's view of the world on a screen of `screenSize` points.
class ScreenView {
 public:
  ScreenView(Vec2 screenSize, const Camera* camera);
  Vec2 WorldToScreen(Vec3 world) const;
  Vec2 ScreenToWorld(Vec2 screen) const;
  // Screen points per world unit.
  float pointsPerUnit() const { return ppu_; }
  Vec2 screenSize() const { return size_; }
  // The world point at the screen's centre.
  Vec3 eye() const { return eye_; }

 private:
  Vec2 size_;
  Vec3 eye_{};
  float ppu_ = 1;
};

enum class DrawKind { Sprite, Image, Text, Particle };

struct DrawItem {
  DrawKind kind = DrawKind::Sprite;
  GameObject* object = nullptr;
  const Graphic* graphic = nullptr;  // null for particles
  const Sprite* sprite = nullptr;    // null: a plain coloured rectangle
  // Screen points one pixel of the sprite takes where its size is kept: its
  // nine-slice borders and its shape's corner radii (the smaller of the two
  // scales, so a stretched strip keeps round ends).
  float spritePoints = 1;
  ScreenRect rect;                   // where it lands, already narrowed by a flip
  bool mirrored = false;             // turned past 90 degrees about the vertical axis
  float angle = 0;                   // degrees clockwise on screen
  Color color{};
  float fontPoints = 0;              // text: glyph size in screen points
  float textScaleX = 1;              // text: width factor (flip, uneven scale)
  bool interface = false;
  bool raycastTarget = false;
};

// A world-space tap box, as it lies on the screen.
struct ColliderBox {
  GameObject* object = nullptr;
  ScreenRect rect;
  int sortingOrder = 0;
  int order = 0;  // hierarchy order, later is on top among equals
};

class DrawList {
 public:
  // Pixel size of a sprite's picture, when the backend knows it; false leaves
  // the size to the component.
  using SpriteSize = std::function<bool(const Sprite&, Vec2& pixels)>;

  DrawList();
  ~DrawList();
  // A copy holds the frame; what the list keeps for building the next one
  // stays with the original.
  DrawList(const DrawList& other);
  DrawList& operator=(const DrawList& other);
  DrawList(DrawList&&) noexcept;
  DrawList& operator=(DrawList&&) noexcept;

  // Walks the loaded scenes of `world`: world-space items sorted by sorting
  // order, then each canvas (by its sorting order) in hierarchy order. The
  // list keeps what the tree's make-up gave it (which objects and components
  // draw) until that changes, so a frame of the same tree only reads what
  // may have moved.
  void Build(const World& world, Vec2 screenSize, const SpriteSize& spriteSize = {});

  // Read them, never edit them: the next build takes them back as the last
  // frame's items (a copy of the list may be edited).
  std::vector<DrawItem> items;
  std::vector<ColliderBox> colliders;
  Color background{0, 0, 0, 1};
  bool hasCamera = false;

  // The topmost interface element that takes pointer hits at `p`, or null.
  GameObject* InterfaceAt(Vec2 p) const;
  // The topmost world tap box at `p`, or null.
  GameObject* ColliderAt(Vec2 p) const;

  struct Cache;  // draw_list.cpp

 private:
  std::unique_ptr<Cache> cache_;
};

// The particles of a burst `t` seconds after it started, as offsets from its
// origin in world units with size and colour; none once it is over.
struct Particle {
  Vec2 offset;
  float size;
  Color color;
};
std::vector<Particle> BurstParticles(const ParticleBurst& burst, float t);

}  // namespace engine
