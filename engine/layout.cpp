/*
 * Computes where interface objects lie on their canvas and converts between that and world
 * positions. ScreenFrame fits the reference size into the screen, CanvasView describes the canvas
 * in its own points, and LayOutChild derives each node from its parent's, going down from the
 * root. Nothing is cached: each position query walks the chain of parents again, so it reflects
 * the current transforms.
 */
#include "engine/layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDefaultPointsPerUnit = 100;

const Canvas* EnabledCanvas(const GameObject& o) {
  auto* c = o.GetComponent<Canvas>();
  return c && c->enabled() ? c : nullptr;
}

// The node of `object`'s parent (the canvas's own node when the parent is the
// canvas), and the canvas's view; false when `object` is not on a canvas.
bool ParentNode(const GameObject& object, Vec2 screen, LaidOut& parent, CanvasView& view) {
  GameObject* canvasObject = CanvasOf(object);
  if (!canvasObject) return false;
  std::vector<const GameObject*> chain;  // below the canvas, down to the parent
  // Ends at the canvas without a null check, because CanvasOf found it among these same parents.
  for (const GameObject* o = object.parent(); o != canvasObject; o = o->parent()) chain.push_back(o);
  view = CanvasView::Of(*EnabledCanvas(*canvasObject), screen);
  parent = view.Root();
  // Top down, since each node needs its parent's finished result. The canvas object's own
  // transform is left out; its node is Root().
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) parent = LayOutChild(**it, parent);
  return true;
}

// A plain sum that ignores scale and goes on past the canvas to the top of the hierarchy; null
// gives 0.
float LocalZ(const GameObject* o) {
  float z = 0;
  for (; o; o = o->parent()) z += o->transform.localPosition.z;
  return z;
}

}  // namespace

ScreenFrame ScreenFrame::Fit(Vec2 screen, Vec2 reference) {
  ScreenFrame f;
  const bool usable = reference.x > 0 && reference.y > 0 && std::isfinite(reference.x) && std::isfinite(reference.y);
  const Vec2 ref = usable ? reference : screen;
  // The smaller ratio keeps the whole reference visible: 720x1280 on an 800x1280 screen gives
  // scale 1 and bands of 40 at the left and right.
  f.scale = ref.x > 0 && ref.y > 0 ? std::min(screen.x / ref.x, screen.y / ref.y) : 1;
  // Written as a negation so that NaN also falls back to 1; CanvasView::Of divides by this scale.
  if (!(f.scale > 0) || !std::isfinite(f.scale)) f.scale = 1;
  f.size = {ref.x * f.scale, ref.y * f.scale};
  f.offset = {(screen.x - f.size.x) / 2, (screen.y - f.size.y) / 2};
  return f;
}

CanvasView CanvasView::Of(const Canvas& canvas, Vec2 screen) {
  CanvasView v;
  const ScreenFrame frame = ScreenFrame::Fit(screen, canvas.referenceResolution);
  v.scale = frame.scale;
  v.size = {frame.size.x / v.scale, frame.size.y / v.scale};
  v.offset = frame.offset;
  v.pointsPerUnit = canvas.pointsPerUnit > 0 && std::isfinite(canvas.pointsPerUnit) ? canvas.pointsPerUnit
                                                                                   : kDefaultPointsPerUnit;
  return v;
}

LaidOut CanvasView::Root() const {
  LaidOut n;
  n.rect = {0, 0, size.x, size.y};
  n.pivot = {size.x / 2, size.y / 2};
  return n;
}

LaidOut LayOutChild(const GameObject& object, const LaidOut& parent) {
  return LayOutChild(object, parent, object.GetComponent<RectTransform>());
}

LaidOut LayOutChild(const GameObject& object, const LaidOut& parent, const RectTransform* rt) {
  const LayoutRect& pr = parent.rect;
  // Without a RectTransform the object fills its parent's rectangle, so plain grouping objects
  // pass the layout through.
  Vec2 aMin{0, 0}, aMax{1, 1}, pivot{0.5f, 0.5f}, anchored{}, sizeDelta{};
  if (rt) {
    aMin = rt->anchorMin;
    aMax = rt->anchorMax;
    pivot = rt->pivot;
    anchored = rt->anchoredPosition;
    sizeDelta = rt->sizeDelta;
  }
  const Transform& t = object.transform;
  float ax0 = pr.x + pr.w * aMin.x, ay0 = pr.y + pr.h * aMin.y;
  float ax1 = pr.x + pr.w * aMax.x, ay1 = pr.y + pr.h * aMax.y;
  // sizeDelta adds to the span between the anchors: anchors 0 and 1 on a width of 720 with -20
  // give 700, while equal anchors give sizeDelta itself.
  float w = ax1 - ax0 + sizeDelta.x, h = ay1 - ay0 + sizeDelta.y;
  Vec2 p{ax0 + (ax1 - ax0) * pivot.x + anchored.x + t.localPosition.x,
         ay0 + (ay1 - ay0) * pivot.y + anchored.y + t.localPosition.y};
  LaidOut n;
  // The rectangle stays unscaled; scale is carried separately in the frame, down to the children.
  n.rect = {p.x - w * pivot.x, p.y - h * pivot.y, w, h};
  const float turn = t.localEulerAngles.y;
  // A turn about the y axis shows as a narrower width: 60 degrees halves it, and 180 degrees
  // mirrors it.
  Vec2 s{turn == 0 ? t.localScale.x : t.localScale.x * std::cos(turn * kPi / 180), t.localScale.y};
  const LayoutFrame& pf = parent.frame;
  // Under an unscaled parent at origin 0, a pivot at 100 with scale 2 gives origin -100, and -100
  // + 2 * 100 is 100 again.
  n.frame.scale = {pf.scale.x * s.x, pf.scale.y * s.y};
  // Scaled about the pivot: the pivot stays where the parent puts it.
  n.frame.origin = {pf.origin.x + pf.scale.x * (p.x - s.x * p.x), pf.origin.y + pf.scale.y * (p.y - s.y * p.y)};
  n.pivot = pf.Map(p);
  return n;
}

// The search goes on to the top, so the outermost enabled canvas wins and a nested one is laid out
// like any other node.
GameObject* CanvasOf(const GameObject& object) {
  GameObject* top = nullptr;
  for (GameObject* o = object.parent(); o; o = o->parent())
    if (EnabledCanvas(*o)) top = o;
  // A canvas object with none above it is the root of its interface, not on it.
  return top;
}

bool IsInterfaceObject(const GameObject& object) {
  return object.GetComponent<RectTransform>() && CanvasOf(object) != nullptr;
}

bool LayOutInterface(const GameObject& object, Vec2 screen, LaidOut& out, CanvasView* viewOut) {
  if (!object.GetComponent<RectTransform>()) return false;
  LaidOut parent;
  CanvasView view;
  if (!ParentNode(object, screen, parent, view)) return false;
  out = LayOutChild(object, parent);
  if (viewOut) *viewOut = view;
  return true;
}

bool InterfacePosition(const GameObject& object, Vec3& world) {
  LaidOut n;
  CanvasView v;
  if (!LayOutInterface(object, object.world().input().screenSize(), n, &v)) return false;
  // World zero is the canvas's centre: at 720 points wide and 100 points per unit, a pivot at x =
  // 460 reads as 1.
  world = {(n.pivot.x - v.size.x / 2) / v.pointsPerUnit, (n.pivot.y - v.size.y / 2) / v.pointsPerUnit,
           LocalZ(&object)};
  return true;
}

bool SetInterfacePosition(GameObject& object, Vec3 world) {
  if (!object.GetComponent<RectTransform>()) return false;
  LaidOut parent;
  CanvasView v;
  if (!ParentNode(object, object.world().input().screenSize(), parent, v)) return false;
  Vec2 now = LayOutChild(object, parent).pivot;
  Vec2 target{v.size.x / 2 + world.x * v.pointsPerUnit, v.size.y / 2 + world.y * v.pointsPerUnit};
  // The pivot moves by the parent's scale times the local offset's change.
  Vec3& local = object.transform.localPosition;
  // Under a parent scale of 2, a move of 50 points takes 25 local ones. At scale 0 no offset could
  // move the pivot, so that axis is left alone.
  if (parent.frame.scale.x != 0) local.x += (target.x - now.x) / parent.frame.scale.x;
  if (parent.frame.scale.y != 0) local.y += (target.y - now.y) / parent.frame.scale.y;
  // Takes off the parents' share, so InterfacePosition reads the same z back.
  local.z = world.z - LocalZ(object.parent());
  return true;
}

}  // namespace engine
