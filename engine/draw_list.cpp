#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

class Walker {
 public:
  Walker(DrawList& out, Vec2 screen, const ScreenView& view, const DrawList::SpriteSize& size, double now)
      : out_(out), screen_(screen), view_(view), spriteSize_(size), now_(now) {
    keys.clear();
    canvasOrder_.clear();
  }

  void Walk(GameObject& object, const Context& parent) {
    if (!object.activeInHierarchy()) return;
    Context ctx = parent;
    const Transform& t = object.transform;
    ctx.rotY = parent.rotY + t.localEulerAngles.y;
    ctx.rotZ = parent.rotZ + t.localEulerAngles.z;
    ctx.position = object.parent() ? parent.position + Vec3::Scale(t.localPosition, parent.scale) : t.localPosition;
    ctx.scale = object.parent() ? Vec3::Scale(parent.scale, t.localScale) : t.localScale;

    // One pass over the components finds the canvas, the layout rectangle,
    // the sorting order and whether there is anything to draw at all.
    Canvas* canvas = nullptr;
    const RectTransform* rect = nullptr;
    bool sorted = false, draws = false;
    for (auto& c : object.components()) {
      const DrawRole role = c->drawRole();
      if (role == DrawRole::None) continue;
      if (role == DrawRole::Canvas && !canvas) canvas = static_cast<Canvas*>(c.get());
      if (role == DrawRole::Rect && !rect && !c->IsDestroyed()) rect = static_cast<const RectTransform*>(c.get());
      if (!c->enabled() || c->IsDestroyed()) continue;
      switch (role) {
        case DrawRole::Sprite:
        case DrawRole::Image:
        case DrawRole::Text: draws = true; [[fallthrough]];
        case DrawRole::Graphic:
          if (!sorted) ctx.sortingOrder = static_cast<Graphic*>(c.get())->sortingOrder;
          sorted = true;
          break;
        case DrawRole::Particles:
        case DrawRole::TapBox: draws = true; break;
        default: break;
      }
    }
    if (canvas && canvas->enabled() && !parent.ui) {
      ctx.ui = true;
      ctx.canvasIndex = static_cast<int>(canvasOrder_.size());
      canvasOrder_.push_back(canvas->sortingOrder);
      CanvasView view = CanvasView::Of(*canvas, screen_);
      ctx.canvasScale = view.scale;
      ctx.canvasOffset = view.offset;
      ctx.node = view.Root();
    } else if (ctx.ui) {
      ctx.node = LayOutChild(object, parent.node, rect);
    }

    if (draws) Emit(object, ctx);
    ++order_;
    // Nothing runs game code during the walk, so the tree cannot change under it.
    for (auto& child : object.children()) Walk(*child, ctx);
  }

  // Kept from frame to frame on the thread that draws: no frame allocates.
  std::vector<SortKey>& keys = Buffers().keys;
  std::vector<int>& canvasOrder_ = Buffers().canvasOrder;

  struct Scratch {
    std::vector<SortKey> keys;
    std::vector<int> canvasOrder;
    std::vector<std::uint32_t> permutation;
    std::vector<DrawItem> sorted;
  };
  static Scratch& Buffers() {
    thread_local Scratch scratch;
    return scratch;
  }

 private:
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
    keys.push_back({ctx.ui ? ctx.canvasIndex : -1, ctx.sortingOrder});
    // Copied from a blank rather than value-initialised: a plain copy of a
    // constant is far cheaper than the string store the compiler makes of it.
    static const DrawItem kBlank{};
    DrawItem& item = out_.items.emplace_back(kBlank);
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

  void Emit(GameObject& object, const Context& ctx) {
    // Turned about the vertical axis: the width narrows by the cosine.
    const float flip = ctx.rotY == 0 ? 1 : std::cos(ctx.rotY * kPi / 180);
    for (auto& c : object.components()) {
      Component* comp = c.get();
      const DrawRole role = comp->drawRole();
      if (role == DrawRole::None || role == DrawRole::Graphic || role == DrawRole::Canvas || role == DrawRole::Camera ||
          role == DrawRole::Rect || !comp->enabled() || comp->IsDestroyed())
        continue;
      if (role == DrawRole::Sprite) {
        if (ctx.ui) continue;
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
        if (!ctx.ui) continue;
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
        if (ctx.ui) continue;
        auto* collider = static_cast<TapCollider*>(comp);
        Vec3 center = ctx.position + Vec3{collider->offset.x * ctx.scale.x, collider->offset.y * ctx.scale.y, 0};
        Vec2 size{collider->size.x * ctx.scale.x * flip, collider->size.y * ctx.scale.y};
        out_.colliders.push_back({&object, WorldBox(center, size), ctx.sortingOrder, order_});
      }
    }
  }

  struct KnownSize {
    const Sprite* sprite;
    Vec2 px;
    bool known;
  };
  static constexpr int kSizeSlots = 8;

  DrawList& out_;
  Vec2 screen_;
  const ScreenView& view_;
  const DrawList::SpriteSize& spriteSize_;
  double now_;
  int order_ = 0;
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
  items.clear();
  colliders.clear();
  const Camera* camera = world.mainCamera();
  hasCamera = camera != nullptr;
  background = camera ? camera->backgroundColor : Color{0, 0, 0, 1};
  ScreenView view(screenSize, camera);
  Walker walker(*this, screenSize, view, spriteSize, world.time().time);
  Context root;
  for (Scene* scene : {&world.persistentScene(), world.activeScene()}) {
    if (!scene) continue;
    for (auto& object : scene->roots()) walker.Walk(*object, root);
  }
  auto& keys = walker.keys;
  auto& canvases = walker.canvasOrder_;
  // World first by sorting order, then canvases by theirs; hierarchy order
  // breaks ties, so later siblings draw over earlier ones.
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
  if (std::is_sorted(keys.begin(), keys.end(), before)) return;
  auto& order = Walker::Buffers().permutation;
  order.resize(keys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return before(keys[a], keys[b]); });
  auto& sorted = Walker::Buffers().sorted;
  sorted.clear();
  sorted.reserve(items.size());
  for (std::uint32_t i : order) sorted.push_back(items[i]);
  items.swap(sorted);
}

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
