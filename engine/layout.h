#pragma once
// Interface layout: where an object with a RectTransform lands on its canvas.
// Drawing and world positions both go through it, so the position a tween
// reads and moves to is the place the player sees.
//
// Canvas coordinates are canvas points, x right and y up from the canvas's
// bottom-left corner. A canvas of `size` points is shown at `scale` screen
// points per canvas point.
//
// World units on a canvas (the rule every interface move follows): the
// canvas's world space has its origin at the canvas's centre, x right and y
// up, and one world unit is `Canvas::pointsPerUnit` canvas points (100 by
// default, the density pictures are made at). position() of an interface
// object is its pivot as drawn, in those units; SetPosition() moves the
// object's local offset (transform.localPosition, canvas points of its
// parent's rectangle, added to the anchored position) so its pivot lands
// there. z is the sum of the local z's and plays no part in the layout.
#include "engine/fwd.h"
#include "engine/math.h"

namespace engine {

// Maps a node's local coordinates to canvas coordinates: origin + scale * p.
struct LayoutFrame {
  Vec2 origin{};
  Vec2 scale{1, 1};
  Vec2 Map(Vec2 p) const { return {origin.x + scale.x * p.x, origin.y + scale.y * p.y}; }
};

struct LayoutRect {
  float x = 0, y = 0, w = 0, h = 0;
};

// One laid-out interface node.
struct LaidOut {
  LayoutFrame frame;  // its local coordinates on the canvas
  LayoutRect rect;    // its rectangle, in its local coordinates
  Vec2 pivot{};       // its pivot, in canvas coordinates
};

// Where a layout of `reference` points lands on a screen of `screen` points:
// scaled to fit whole and centred, so a window of any size and shape shows
// all of it; the bands beside or above it show the background. Sizes that
// are not positive fall back to the screen itself.
struct ScreenFrame {
  float scale = 1;  // screen points per reference point
  Vec2 offset{};    // the frame's corner, screen points in from the screen's corner (the same both ways)
  Vec2 size{};      // the frame on the screen, screen points
  static ScreenFrame Fit(Vec2 screen, Vec2 reference);
};

// How a canvas sits on a screen of `screen` points: its reference resolution
// is the canvas, fitted into the screen as a ScreenFrame.
struct CanvasView {
  float scale = 1;  // screen points per canvas point
  Vec2 size{};      // canvas points
  Vec2 offset{};    // the canvas's bottom-left corner, screen points from the screen's (y up)
  float pointsPerUnit = 100;  // canvas points per world unit
  static CanvasView Of(const Canvas& canvas, Vec2 screen);
  // The canvas's own node: the whole canvas, unscaled.
  LaidOut Root() const;
};

// Lays out `object` in its parent's node: anchors in the parent rectangle,
// the pivot at the anchored position plus the local offset, the object's
// scale and its turn about the vertical axis applied around the pivot. An
// object without a RectTransform fills its parent.
LaidOut LayOutChild(const GameObject& object, const LaidOut& parent);
// The same with the object's RectTransform already found (null: none).
LaidOut LayOutChild(const GameObject& object, const LaidOut& parent, const RectTransform* rect);

// The object whose canvas `object` is drawn on: the topmost object above it
// with an enabled Canvas. Null for world objects and for that canvas object
// itself.
GameObject* CanvasOf(const GameObject& object);

// An interface object: one with a RectTransform, drawn on a canvas.
bool IsInterfaceObject(const GameObject& object);
// Its laid-out node on a screen of `screen` points; false for other objects.
bool LayOutInterface(const GameObject& object, Vec2 screen, LaidOut& out, CanvasView* view = nullptr);

// World position of an interface object by the rule above, on its world's
// screen; false (and `world` untouched) for other objects.
bool InterfacePosition(const GameObject& object, Vec3& world);
// Moves an interface object's pivot to `world`; false for other objects. An
// axis along which a parent is scaled to nothing stays where it is.
bool SetInterfacePosition(GameObject& object, Vec3 world);

}  // namespace engine
