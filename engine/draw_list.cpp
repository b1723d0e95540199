#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/layout.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// Interface particles and world text are measured as sprites of the default
// density: 100 points to the unit.
constexpr float kInterfaceUnit = 100;

Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A cheap, stable spread so every burst looks the same frame after frame.
float Hash01(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return static_cast<float>(x & 0xffffff) / static_cast<float>(0x1000000);
}

struct Context {
  bool ui = false;
  int canvasIndex = -1;
  float canvasScale = 1;
  Vec2 canvasOffset{};  // the canvas's bottom-left corner on the screen, y up
  LaidOut node;  // interface: this node's frame and rectangle on its canvas
  Vec3 position{};
  Vec3 scale{1, 1, 1};
  float rotY = 0, rotZ = 0;
  int sortingOrder = 0;
};

// Where an item goes in the drawing order, kept beside the items so they are
// written once, in place, and only moved when a frame is out of order.
struct SortKey {
  int canvas;  // -1: world
  int sortingOrder;
};

// One object the walk visits, as the tree's make-up left it: what it draws
// and where its placement comes from. Rebuilt only when the make-up changes
// (World::structureVersion); what a frame may change in place (transforms,
// rectangles, colours, texts) is compared with what the last frame read.
struct Node {
  GameObject* object;
  int parent;                          // index of the parent's node, -1 for a root
  const Graphic* sortSource;           // gives the sorting order; null: the parent's
  const RectTransform* rect;           // null: fills its parent (interface)
  const Canvas* canvas;                // not null: the root of an interface
  int canvasIndex;                     // of the interface it is on, -1 for the world
  bool ui;                             // on a canvas (its root included)
  std::uint32_t drawFirst, drawCount;  // its drawables, in DrawList::Cache::drawables
};

// A component that draws, with its role read once when the tree is read.
struct Drawable {
  Component* component;
  DrawRole role;
};

bool Draws(DrawRole role, bool ui) {
  switch (role) {
    case DrawRole::Sprite: return !ui;
    case DrawRole::Image: return ui;
    case DrawRole::Text:
    case DrawRole::Particles: return true;
    case DrawRole::TapBox: return !ui;
    default: return false;
  }
}

// Everything one node's placement is computed from, as the last frame read
// it: the same values give the same placement.
struct PlaceInputs {
  Transform transform;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;  // of its rectangle
  Vec2 referenceResolution;                                        // of its canvas
  int sortingOrder = 0;                                            // of its sorting source
};

// Everything one drawable's items are computed from besides its node's
// placement and the view, as the last frame read it; what a kind does not
// use stays as it was.
struct DrawInputs {
  const void* sprite = nullptr;
  Color color, color2;
  Vec2 size, px;
  float a = 0, b = 0, c = 0, d = 0;
  double startedAt = 0;
  bool known = false, flag1 = false, flag2 = false;
};

// Bitwise equal (a NaN equals itself, 0 and -0 differ), without a branch per
// word. Read straight from the objects and the kept copy, never from a copy
// just written, so the loads need no store forwarding.
template <class T>
[[gnu::always_inline]] inline bool SameBytes(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  std::uint64_t diff = 0;
  std::size_t i = 0;
  for (; i + 8 <= sizeof(T); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, pa + i, 8);
    std::memcpy(&y, pb + i, 8);
    diff |= x ^ y;
  }
  if constexpr (sizeof(T) % 8 >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, pa + i, 4);
    std::memcpy(&y, pb + i, 4);
    diff |= x ^ y;
    i += 4;
  }
  for (; i < sizeof(T); ++i) diff |= static_cast<std::uint64_t>(pa[i] ^ pb[i]);
  return diff == 0;
}

// Keeps `now` in `kept`; true when it differs from what was kept.
template <class T>
[[gnu::always_inline]] inline bool Keep(T& kept, const T& now) {
  if (SameBytes(kept, now)) return false;
  kept = now;
  return true;
}

// A node's share of the last frame's output, in walk order.
struct Emitted {
  std::uint32_t itemFirst = 0, itemCount = 0, colliderFirst = 0, colliderCount = 0;
};

}  // namespace

struct DrawList::Cache {
  const World* world = nullptr;
  std::uint64_t version = 0;
  std::vector<Node> nodes;
  std::vector<Drawable> drawables;
  std::vector<int> canvasNodes;  // node of each interface, in walk order
  // Kept from the last frame: what each node and drawable read, and what it
  // gave; `valid` is false until a frame has filled them for these nodes.
  bool valid = false;
  ScreenView view{{0, 0}, nullptr};
  std::vector<PlaceInputs> placeInputs;
  std::vector<Context> contexts;
  std::vector<DrawInputs> drawInputs;
  std::vector<Emitted> emitted;
  std::vector<DrawItem> items;  // walk order
  std::vector<SortKey> keys;    // beside `items`
  std::vector<ColliderBox> colliders;
  std::vector<int> canvasOrder;
  bool inOrder = true;  // `items` is already in drawing order
  // A frame in drawing order hands its own vectors out as the list's, and
  // takes them back at the next build: `items` and `colliders` of the list,
  // as they were handed out.
  bool lent = false;
  const DrawItem* lentItems = nullptr;
  std::size_t lentItemCount = 0;
  const ColliderBox* lentColliders = nullptr;
  std::size_t lentColliderCount = 0;
  std::vector<std::uint32_t> permutation;
  // Scratch of one frame, kept so no frame allocates.
  std::vector<unsigned char> moved, changed;
  std::vector<DrawItem> nextItems;
  std::vector<SortKey> nextKeys;
  std::vector<ColliderBox> nextColliders;
  std::vector<int> nextCanvasOrder;

  void Collect(const World& w) {
    world = &w;
    version = w.structureVersion();
    valid = false;
    nodes.clear();
    drawables.clear();
    canvasNodes.clear();
    for (Scene* scene : {&w.persistentScene(), w.activeScene()}) {
      if (!scene) continue;
      for (auto& object : scene->roots()) Collect(*object, -1, -1);
    }
    placeInputs.assign(nodes.size(), PlaceInputs{});
    contexts.assign(nodes.size(), Context{});
    drawInputs.assign(drawables.size(), DrawInputs{});
    emitted.assign(nodes.size(), Emitted{});
    moved.assign(nodes.size(), 0);
    changed.assign(nodes.size(), 0);
  }

 private:
  // Nothing runs game code while the tree is read, so it cannot change under it.
  void Collect(GameObject& object, int parent, int canvasIndex) {
    if (!object.activeInHierarchy()) return;
    Node n{&object, parent, nullptr, nullptr, nullptr, canvasIndex, canvasIndex >= 0, 0, 0};
    const Canvas* canvas = nullptr;
    bool sorted = false;
    for (auto& c : object.components()) {
      const DrawRole role = c->drawRole();
      if (role == DrawRole::None) continue;
      if (role == DrawRole::Canvas && !canvas) canvas = static_cast<const Canvas*>(c.get());
      if (role == DrawRole::Rect && !n.rect && !c->IsDestroyed()) n.rect = static_cast<const RectTransform*>(c.get());
      if (!c->enabled() || c->IsDestroyed()) continue;
      if (!sorted && (role == DrawRole::Sprite || role == DrawRole::Image || role == DrawRole::Text ||
                      role == DrawRole::Graphic)) {
        n.sortSource = static_cast<const Graphic*>(c.get());
        sorted = true;
      }
    }
    const int index = static_cast<int>(nodes.size());
    if (canvas && canvas->enabled() && !n.ui) {
      n.canvas = canvas;
      n.ui = true;
      n.canvasIndex = static_cast<int>(canvasNodes.size());
      canvasNodes.push_back(index);
    }
    n.drawFirst = static_cast<std::uint32_t>(drawables.size());
    for (auto& c : object.components())
      if (Draws(c->drawRole(), n.ui) && c->enabled() && !c->IsDestroyed()) drawables.push_back({c.get(), c->drawRole()});
    n.drawCount = static_cast<std::uint32_t>(drawables.size()) - n.drawFirst;
    nodes.push_back(n);
    for (auto& child : object.children()) Collect(*child, index, n.canvasIndex);
  }
};

namespace {

bool SameView(const ScreenView& a, const ScreenView& b) {
  const Vec2 sa = a.screenSize(), sb = b.screenSize();
  const Vec3 ea = a.eye(), eb = b.eye();
  const float pa = a.pointsPerUnit(), pb = b.pointsPerUnit();
  return SameBytes(sa, sb) && SameBytes(ea, eb) && SameBytes(pa, pb);
}

class Walker {
 public:
  Walker(DrawList::Cache& cache, Vec2 screen, const ScreenView& view, const DrawList::SpriteSize& size, double now)
      : cache_(cache), screen_(screen), view_(view), spriteSize_(size), now_(now) {}

  // Parents come before their children, so one pass in order places all. A
  // node whose inputs, parent's placement and drawables read as the last
  // frame's gives the last frame's items; only the others are computed.
  void Walk() {
    DrawList::Cache& c = cache_;
    // A new screen or camera moves everything.
    const bool fresh = !c.valid || !SameView(c.view, view_);
    c.view = view_;
    bool anyChanged = fresh;
    const Context root;
    const std::size_t count = c.nodes.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Node& n = c.nodes[i];
      // Every input is kept, so they are read even when the view or the parent moved.
      const bool inputsChanged = Read(n, c.placeInputs[i]);
      bool moved = inputsChanged || fresh || (n.parent >= 0 && c.moved[n.parent]);
      if (moved) Place(n, n.parent < 0 ? root : c.contexts[n.parent], c.contexts[i]);
      c.moved[i] = moved;
      bool changed = moved;
      for (std::uint32_t k = n.drawFirst; k < n.drawFirst + n.drawCount; ++k)
        changed |= Read(c.drawables[k], c.drawInputs[k]);
      c.changed[i] = changed;
      anyChanged |= changed;
    }
    c.nextCanvasOrder.clear();
    for (int node : c.canvasNodes) c.nextCanvasOrder.push_back(c.nodes[node].canvas->sortingOrder);
    const bool reorder = anyChanged || c.nextCanvasOrder != c.canvasOrder;
    c.canvasOrder.swap(c.nextCanvasOrder);
    if (anyChanged) Emit();
    c.valid = true;
    if (reorder) Order();
  }

 private:
  // Keeps what the node's placement reads; true when any of it changed.
  static bool Read(const Node& n, PlaceInputs& in) {
    bool changed = Keep(in.transform, n.object->transform);
    if (const RectTransform* r = n.rect) {
      changed |= Keep(in.anchorMin, r->anchorMin);
      changed |= Keep(in.anchorMax, r->anchorMax);
      changed |= Keep(in.pivot, r->pivot);
      changed |= Keep(in.anchoredPosition, r->anchoredPosition);
      changed |= Keep(in.sizeDelta, r->sizeDelta);
    }
    if (n.canvas) changed |= Keep(in.referenceResolution, n.canvas->referenceResolution);
    if (n.sortSource) changed |= Keep(in.sortingOrder, n.sortSource->sortingOrder);
    return changed;
  }

  // Keeps which picture an item shows, its density and, when the item's
  // shape follows it, its size; true when any of it changed.
  bool KeepPicture(DrawInputs& in, const Sprite* sprite, bool sized) {
    bool changed = Keep(in.sprite, static_cast<const void*>(sprite));
    if (!sprite) return changed;
    if (sized) {
      Vec2 px;
      const bool known = PictureSize(*sprite, px);
      changed |= Keep(in.known, known);
      changed |= Keep(in.px, px);
    }
    changed |= Keep(in.a, sprite->pixelsPerUnit);
    return changed;
  }

  // Keeps what the drawable's items read; true when any of it changed, or
  // when they change with time alone (a burst in flight).
  bool Read(const Drawable& d, DrawInputs& in) {
    switch (d.role) {
      case DrawRole::Sprite: {
        auto* sr = static_cast<const SpriteRenderer*>(d.component);
        bool changed = KeepPicture(in, sr->sprite.get(), true);
        changed |= Keep(in.color, sr->color);
        changed |= Keep(in.size, sr->size);
        return changed;
      }
      case DrawRole::Image: {
        auto* image = static_cast<const Image*>(d.component);
        bool changed = KeepPicture(in, image->sprite.get(), image->preserveAspect);
        changed |= Keep(in.color, image->color);
        changed |= Keep(in.flag1, image->preserveAspect);
        changed |= Keep(in.flag2, image->raycastTarget);
        return changed;
      }
      case DrawRole::Text: {
        auto* text = static_cast<const Text*>(d.component);
        const bool empty = text->text.empty();
        bool changed = Keep(in.color, text->color);
        changed |= Keep(in.a, text->fontSize);
        changed |= Keep(in.flag1, empty);
        changed |= Keep(in.flag2, text->raycastTarget);
        return changed;
      }
      case DrawRole::Particles: {
        auto* burst = static_cast<const ParticleBurst*>(d.component);
        const float count = static_cast<float>(burst->count);
        bool changed = Keep(in.color, burst->startColor);
        changed |= Keep(in.color2, burst->endColor);
        changed |= Keep(in.a, burst->speed);
        changed |= Keep(in.b, burst->lifetime);
        changed |= Keep(in.c, burst->size);
        changed |= Keep(in.d, count);
        changed |= Keep(in.startedAt, burst->startedAt);
        const double t = now_ - burst->startedAt;
        const bool live = burst->startedAt >= 0 && t >= 0 && t < burst->lifetime;
        changed |= Keep(in.known, live);  // so the frame after the last one clears it
        return changed || live;
      }
      case DrawRole::TapBox: {
        auto* collider = static_cast<const TapCollider*>(d.component);
        bool changed = Keep(in.px, collider->offset);
        changed |= Keep(in.size, collider->size);
        return changed;
      }
      default: return false;
    }
  }

  void Place(const Node& n, const Context& parent, Context& ctx) const {
    ctx = parent;
    const GameObject& object = *n.object;
    const Transform& t = object.transform;
    ctx.rotY = parent.rotY + t.localEulerAngles.y;
    ctx.rotZ = parent.rotZ + t.localEulerAngles.z;
    ctx.position = object.parent() ? parent.position + Vec3::Scale(t.localPosition, parent.scale) : t.localPosition;
    ctx.scale = object.parent() ? Vec3::Scale(parent.scale, t.localScale) : t.localScale;
    if (n.sortSource) ctx.sortingOrder = n.sortSource->sortingOrder;
    if (n.canvas) {
      ctx.ui = true;
      ctx.canvasIndex = n.canvasIndex;
      CanvasView view = CanvasView::Of(*n.canvas, screen_);
      ctx.canvasScale = view.scale;
      ctx.canvasOffset = view.offset;
      ctx.node = view.Root();
    } else if (ctx.ui) {
      ctx.node = LayOutChild(object, parent.node, n.rect);
    }
  }

  // The frame's items in walk order: the unchanged nodes' copied from the
  // last frame, the others computed.
  void Emit() {
    DrawList::Cache& c = cache_;
    c.nextItems.clear();
    c.nextKeys.clear();
    c.nextColliders.clear();
    const std::size_t count = c.nodes.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Node& n = c.nodes[i];
      if (!n.drawCount) continue;
      Emitted& e = c.emitted[i];
      const auto items = static_cast<std::uint32_t>(c.nextItems.size());
      const auto colliders = static_cast<std::uint32_t>(c.nextColliders.size());
      if (c.changed[i]) {
        Emit(n, static_cast<int>(i), c.contexts[i]);
      } else {
        c.nextItems.insert(c.nextItems.end(), c.items.begin() + e.itemFirst, c.items.begin() + e.itemFirst + e.itemCount);
        c.nextKeys.insert(c.nextKeys.end(), c.keys.begin() + e.itemFirst, c.keys.begin() + e.itemFirst + e.itemCount);
        c.nextColliders.insert(c.nextColliders.end(), c.colliders.begin() + e.colliderFirst,
                               c.colliders.begin() + e.colliderFirst + e.colliderCount);
      }
      e = {items, static_cast<std::uint32_t>(c.nextItems.size()) - items, colliders,
           static_cast<std::uint32_t>(c.nextColliders.size()) - colliders};
    }
    c.items.swap(c.nextItems);
    c.keys.swap(c.nextKeys);
    c.colliders.swap(c.nextColliders);
  }

  // World first by sorting order, then canvases by theirs; hierarchy order
  // breaks ties, so later siblings draw over earlier ones.
  void Order() {
    DrawList::Cache& c = cache_;
    const auto& canvases = c.canvasOrder;
    const auto before = [&](const SortKey& a, const SortKey& b) {
      if ((a.canvas < 0) != (b.canvas < 0)) return a.canvas < 0;
      if (a.canvas < 0) return a.sortingOrder < b.sortingOrder;
      if (a.canvas != b.canvas) {
        int sa = canvases[a.canvas], sb = canvases[b.canvas];
        return sa != sb ? sa < sb : a.canvas < b.canvas;
      }
      return false;
    };
    // Most frames come out of the walk in drawing order already.
    c.inOrder = std::is_sorted(c.keys.begin(), c.keys.end(), before);
    if (c.inOrder) return;
    auto& order = c.permutation;
    order.resize(c.keys.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto& keys = c.keys;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return before(keys[a], keys[b]); });
  }

  ScreenRect ToScreen(const Context& ctx, const LayoutRect& r, bool& mirrored) const {
    const LayoutFrame& f = ctx.node.frame;
    Vec2 a = f.Map({r.x, r.y}), b = f.Map({r.x + r.w, r.y + r.h});
    mirrored = f.scale.x < 0;
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    float k = ctx.canvasScale;
    const Vec2 o = ctx.canvasOffset;
    return {o.x + x0 * k, screen_.y - o.y - y1 * k, (x1 - x0) * k, (y1 - y0) * k};
  }

  ScreenRect WorldBox(Vec3 center, Vec2 size) const {
    Vec2 c = view_.WorldToScreen(center);
    float ppu = view_.pointsPerUnit();
    float w = std::abs(size.x) * ppu, h = std::abs(size.y) * ppu;
    return {c.x - w / 2, c.y - h / 2, w, h};
  }

  // A new item at the end of the list, filled in place by the caller.
  DrawItem& Push(const Context& ctx, DrawKind kind, GameObject& object) {
    cache_.nextKeys.push_back({ctx.ui ? ctx.canvasIndex : -1, ctx.sortingOrder});
    // Copied from a blank rather than value-initialised: a plain copy of a
    // constant is far cheaper than the string store the compiler makes of it.
    static const DrawItem kBlank{};
    DrawItem& item = cache_.nextItems.emplace_back(kBlank);
    item.kind = kind;
    item.object = &object;
    item.interface = ctx.ui;
    item.angle = -ctx.rotZ;
    return item;
  }

  // Most sprites of a frame share a few pictures: the backend is asked once
  // per picture and frame.
  bool PictureSize(const Sprite& sprite, Vec2& px) {
    if (!spriteSize_) return false;
    for (int i = 0; i < sizesUsed_; ++i)
      if (sizes_[i].sprite == &sprite) return px = sizes_[i].px, sizes_[i].known;
    bool known = spriteSize_(sprite, px);
    if (sizesUsed_ < kSizeSlots) sizes_[sizesUsed_++] = {&sprite, px, known};
    return known;
  }

  void Emit(const Node& n, int order, const Context& ctx) {
    GameObject& object = *n.object;
    // Turned about the vertical axis: the width narrows by the cosine.
    const float flip = ctx.rotY == 0 ? 1 : std::cos(ctx.rotY * kPi / 180);
    const Drawable* drawables = cache_.drawables.data() + n.drawFirst;
    for (std::uint32_t k = 0; k < n.drawCount; ++k) {
      Component* comp = drawables[k].component;
      const DrawRole role = drawables[k].role;
      if (role == DrawRole::Sprite) {
        auto* sr = static_cast<SpriteRenderer*>(comp);
        Vec2 size = sr->size, px;
        if (sr->sprite && PictureSize(*sr->sprite, px) && sr->sprite->pixelsPerUnit > 0)
          size = {px.x / sr->sprite->pixelsPerUnit, px.y / sr->sprite->pixelsPerUnit};
        size = {size.x * ctx.scale.x * flip, size.y * ctx.scale.y};
        DrawItem& item = Push(ctx, DrawKind::Sprite, object);
        item.graphic = sr;
        item.sprite = sr->sprite.get();
        item.rect = WorldBox(ctx.position, size);
        item.mirrored = size.x < 0;
        if (sr->sprite && sr->sprite->pixelsPerUnit > 0)
          item.spritePoints = view_.pointsPerUnit() / sr->sprite->pixelsPerUnit *
                              std::min(std::abs(ctx.scale.x * flip), std::abs(ctx.scale.y));
        item.color = sr->color;
      } else if (role == DrawRole::Image) {
        auto* image = static_cast<Image*>(comp);
        DrawItem& item = Push(ctx, DrawKind::Image, object);
        item.graphic = image;
        item.sprite = image->sprite.get();
        item.rect = ToScreen(ctx, ctx.node.rect, item.mirrored);
        Vec2 px;
        if (image->preserveAspect && image->sprite && PictureSize(*image->sprite, px) && px.x > 0 && px.y > 0) {
          float fit = std::min(item.rect.w / px.x, item.rect.h / px.y);
          Vec2 c = item.rect.center();
          item.rect = {c.x - px.x * fit / 2, c.y - px.y * fit / 2, px.x * fit, px.y * fit};
        }
        if (image->sprite && image->sprite->pixelsPerUnit > 0)
          item.spritePoints = kInterfaceUnit / image->sprite->pixelsPerUnit * ctx.canvasScale *
                              std::min(std::abs(ctx.node.frame.scale.x), std::abs(ctx.node.frame.scale.y));
        item.color = image->color;
        item.raycastTarget = image->raycastTarget;
      } else if (role == DrawRole::Text) {
        auto* text = static_cast<Text*>(comp);
        if (text->text.empty()) continue;
        DrawItem& item = Push(ctx, DrawKind::Text, object);
        item.graphic = text;
        item.color = text->color;
        if (ctx.ui) {
          item.rect = ToScreen(ctx, ctx.node.rect, item.mirrored);
          float sy = std::abs(ctx.node.frame.scale.y);
          item.fontPoints = text->fontSize * ctx.canvasScale * sy;
          item.textScaleX = sy > 0 ? ctx.node.frame.scale.x / sy : 0;
          item.raycastTarget = text->raycastTarget;
        } else {
          float sy = std::abs(ctx.scale.y);
          item.fontPoints = text->fontSize / kInterfaceUnit * view_.pointsPerUnit() * sy;
          item.textScaleX = sy > 0 ? ctx.scale.x * flip / sy : 0;
          Vec2 c = view_.WorldToScreen(ctx.position);
          item.rect = {c.x, c.y - item.fontPoints / 2, 0, item.fontPoints};
        }
      } else if (role == DrawRole::Particles) {
        auto* burst = static_cast<ParticleBurst*>(comp);
        if (burst->startedAt < 0) continue;
        float t = static_cast<float>(now_ - burst->startedAt);
        Vec2 origin;
        float unit;
        if (ctx.ui) {
          bool unused;
          origin = ToScreen(ctx, ctx.node.rect, unused).center();
          unit = kInterfaceUnit * ctx.canvasScale;
        } else {
          origin = view_.WorldToScreen(ctx.position);
          unit = view_.pointsPerUnit();
        }
        for (const Particle& p : BurstParticles(*burst, t)) {
          DrawItem& item = Push(ctx, DrawKind::Particle, object);
          float s = p.size * unit;
          item.rect = {origin.x + p.offset.x * unit - s / 2, origin.y - p.offset.y * unit - s / 2, s, s};
          item.color = p.color;
        }
      } else if (role == DrawRole::TapBox) {
        auto* collider = static_cast<TapCollider*>(comp);
        Vec3 center = ctx.position + Vec3{collider->offset.x * ctx.scale.x, collider->offset.y * ctx.scale.y, 0};
        Vec2 size{collider->size.x * ctx.scale.x * flip, collider->size.y * ctx.scale.y};
        cache_.nextColliders.push_back({&object, WorldBox(center, size), ctx.sortingOrder, order});
      }
    }
  }

  struct KnownSize {
    const Sprite* sprite;
    Vec2 px;
    bool known;
  };
  static constexpr int kSizeSlots = 8;

  DrawList::Cache& cache_;
  Vec2 screen_;
  const ScreenView& view_;
  const DrawList::SpriteSize& spriteSize_;
  double now_;
  KnownSize sizes_[kSizeSlots];
  int sizesUsed_ = 0;
};

}  // namespace

ScreenView::ScreenView(Vec2 screenSize, const Camera* camera) : size_(screenSize) {
  float half = camera && camera->orthographicSize > 0 ? camera->orthographicSize : 5;
  if (camera && camera->gameObject()) eye_ = camera->gameObject()->position();
  // The camera frames the reference screen fitted into this one, centred.
  ppu_ = ScreenFrame::Fit(screenSize, kReferenceScreen).size.y / (2 * half);
}

Vec2 ScreenView::WorldToScreen(Vec3 world) const {
  return {size_.x / 2 + (world.x - eye_.x) * ppu_, size_.y / 2 - (world.y - eye_.y) * ppu_};
}

Vec2 ScreenView::ScreenToWorld(Vec2 screen) const {
  return {eye_.x + (screen.x - size_.x / 2) / ppu_, eye_.y - (screen.y - size_.y / 2) / ppu_};
}

void DrawList::Build(const World& world, Vec2 screenSize, const SpriteSize& spriteSize) {
  if (cache_ && std::exchange(cache_->lent, false)) {
    Cache& c = *cache_;
    // Taken back only as handed out; a list replaced in between is built anew.
    if (items.data() == c.lentItems && items.size() == c.lentItemCount && colliders.data() == c.lentColliders &&
        colliders.size() == c.lentColliderCount) {
      items.swap(c.items);
      colliders.swap(c.colliders);
    } else {
      c.valid = false;
    }
  }
  items.clear();
  colliders.clear();
  const Camera* camera = world.mainCamera();
  hasCamera = camera != nullptr;
  background = camera ? camera->backgroundColor : Color{0, 0, 0, 1};
  ScreenView view(screenSize, camera);
  if (!cache_) cache_ = std::make_unique<Cache>();
  Cache& cache = *cache_;
  if (cache.world != &world || cache.version != world.structureVersion()) cache.Collect(world);
  Walker walker(cache, screenSize, view, spriteSize, world.time().time);
  walker.Walk();
  if (cache.inOrder) {
    // No copy: the list shows the kept vectors until the next build.
    items.swap(cache.items);
    colliders.swap(cache.colliders);
    cache.lent = true;
    cache.lentItems = items.data();
    cache.lentItemCount = items.size();
    cache.lentColliders = colliders.data();
    cache.lentColliderCount = colliders.size();
    return;
  }
  items.reserve(cache.items.size());
  for (std::uint32_t i : cache.permutation) items.push_back(cache.items[i]);
  colliders.assign(cache.colliders.begin(), cache.colliders.end());
}

DrawList::DrawList() = default;
DrawList::~DrawList() = default;
DrawList::DrawList(const DrawList& other)
    : items(other.items), colliders(other.colliders), background(other.background), hasCamera(other.hasCamera) {}
DrawList& DrawList::operator=(const DrawList& other) {
  if (this == &other) return *this;
  items = other.items;
  colliders = other.colliders;
  background = other.background;
  hasCamera = other.hasCamera;
  cache_.reset();  // what this list kept described its own last frame
  return *this;
}
DrawList::DrawList(DrawList&&) noexcept = default;
DrawList& DrawList::operator=(DrawList&&) noexcept = default;

GameObject* DrawList::InterfaceAt(Vec2 p) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (it->interface && it->raycastTarget && it->rect.Contains(p)) return it->object;
  return nullptr;
}

GameObject* DrawList::ColliderAt(Vec2 p) const {
  const ColliderBox* best = nullptr;
  for (auto& c : colliders) {
    if (!c.rect.Contains(p)) continue;
    if (!best || c.sortingOrder > best->sortingOrder || (c.sortingOrder == best->sortingOrder && c.order > best->order))
      best = &c;
  }
  return best ? best->object : nullptr;
}

std::vector<Particle> BurstParticles(const ParticleBurst& burst, float t) {
  std::vector<Particle> out;
  if (t < 0 || burst.lifetime <= 0 || t >= burst.lifetime) return out;
  float u = t / burst.lifetime;
  out.reserve(burst.count);
  for (int i = 0; i < burst.count; ++i) {
    auto k = static_cast<std::uint32_t>(i);
    float angle = 2 * kPi * (static_cast<float>(i) + Hash01(k * 3 + 1) * 0.8f) / static_cast<float>(burst.count);
    float speed = burst.speed * (0.55f + 0.45f * Hash01(k * 3 + 2));
    // Fast out, slowing down, with a little fall at the end.
    float travel = speed * burst.lifetime * (1 - (1 - u) * (1 - u)) / 2;
    Vec2 offset{std::cos(angle) * travel, std::sin(angle) * travel - 0.6f * t * t};
    float size = burst.size * (0.7f + 0.6f * Hash01(k * 3 + 3)) * (1 - 0.5f * u);
    out.push_back({offset, size, Lerp(burst.startColor, burst.endColor, u)});
  }
  return out;
}

}  // namespace engine
