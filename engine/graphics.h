#pragma once
// The drawing model: plain data that a render backend reads. World-space
// sprites are seen through the camera; interface elements live on canvases in
// screen space, laid out by their rectangles.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

// The size every layout is made for, in points: the portrait phone screen.
// Canvases and cameras fit it whole into the screen they are shown on.
inline constexpr Vec2 kReferenceScreen{720, 1280};

// The edges of a nine-slice picture, in source pixels: corners keep their
// size and edges their thickness while the middle stretches. All zero: the
// whole picture stretches.
struct SpriteBorder {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
  friend bool operator==(const SpriteBorder&, const SpriteBorder&) = default;
};

// One rounded rectangle of a picture drawn in code (engine/shapes.h).
struct ShapeLayer {
  // The part of the picture's box it fills: fractions from the top-left corner.
  float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  // Corner radius: `radius` in sprite pixels (they keep their size, like a
  // nine-slice border) plus `roundness` times the layer's shorter side (0.5
  // makes a pill or a circle); never more than half the shorter side.
  float radius = 0;
  float roundness = 0;
  Color color{};
  friend bool operator==(const ShapeLayer&, const ShapeLayer&) = default;
};

// A picture: the content address of an image file and, optionally, a region.
struct Sprite {
  std::string name;
  std::string address;
  float pixelsPerUnit = 100;
  int x = 0, y = 0, w = 0, h = 0;  // region in the image; 0 size = whole image
  // An encoded picture held in memory (one downloaded, say); when set, the
  // backend draws these bytes instead of reading `address`.
  std::shared_ptr<const std::string> bytes = nullptr;
  SpriteBorder border{};
  // Not empty: no file; the backend paints these layers, back to front,
  // antialiased at the size the sprite is drawn, so edges and corners stay
  // crisp at any size. `w` and `h` then give only its shape (kept-aspect
  // images), when set.
  std::vector<ShapeLayer> shape{};
};

// Anything drawn with a colour; tweens fade its alpha.
class Graphic : public Component {
 public:
  Graphic() : Component(DrawRole::Graphic) {}
  Color color{};
  int sortingOrder = 0;

 protected:
  explicit Graphic(DrawRole role) : Component(role) {}
};

class SpriteRenderer : public Graphic {
 public:
  SpriteRenderer() : Graphic(DrawRole::Sprite) {}
  std::shared_ptr<Sprite> sprite;
  Vec2 size{1, 1};  // world units, when the sprite gives no size
};

// Interface rectangle: anchors (0..1 of the parent rectangle), pivot, anchored
// position of the pivot relative to the anchors, and size.
class RectTransform : public Component {
 public:
  RectTransform() : Component(DrawRole::Rect) {}
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{100, 100};
};

// Root of a screen-space interface tree. Its objects are laid out by their
// RectTransforms (engine/layout.h); their world positions are in canvas
// units: origin at the canvas's centre, y up, `pointsPerUnit` canvas points
// to the unit, so a move of the interface by world units is a move on screen.
class Canvas : public Component {
 public:
  Canvas() : Component(DrawRole::Canvas) {}
  int sortingOrder = 0;
  Vec2 referenceResolution = kReferenceScreen;
  float pointsPerUnit = 100;
};

class Image : public Graphic {
 public:
  Image() : Graphic(DrawRole::Image) {}
  std::shared_ptr<Sprite> sprite;
  bool preserveAspect = false;
  bool raycastTarget = true;
};

enum class TextAlign { Left, Center, Right };

// A text in its rectangle (engine/text_layout.h). One that still does not
// fit at its smallest size ends with "…".
class Text : public Graphic {
 public:
  Text() : Graphic(DrawRole::Text) {}
  std::string text;
  float fontSize = 36;  // the largest size
  // Best fit: shrinks down to this size until the text fits its rectangle;
  // 0 keeps fontSize.
  float minFontSize = 0;
  // Breaks lines where the Unicode rules allow, to keep within the width.
  bool wrap = false;
  // The translation key the text came from, named when it does not fit.
  std::string key;
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
  // Right-to-left scripts are shaped and reordered by the backend.
  bool rtlShaping = true;
  // Takes pointer hits like an image (a label on a button passes them on).
  bool raycastTarget = true;
};

class Button : public Component {
 public:
  bool interactable = true;
  CallbackList<Button> onClick;
  void OnTap() override {
    if (interactable) onClick.Invoke();
  }
};

class Toggle : public Component {
 public:
  bool interactable = true;
  CallbackList<Toggle, bool> onValueChanged;
  bool isOn() const { return isOn_; }
  void SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(on);
  }
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
  void OnTap() override {
    if (interactable) SetIsOn(!isOn_);
  }

 private:
  bool isOn_ = false;
};

// Makes a world-space object tappable: a box of `size` world units around it.
class TapCollider : public Component {
 public:
  TapCollider() : Component(DrawRole::TapBox) {}
  Vec2 size{1, 1};
  Vec2 offset{};
};

class Camera : public Component {
 public:
  Camera() : Component(DrawRole::Camera) {}
  // Half the height of the reference screen's frame (engine/layout.h), in
  // world units; the bands beside or above the frame show more of the world.
  float orthographicSize = 5;
  Color backgroundColor{0.1f, 0.1f, 0.15f, 1};
  static Camera* main();
};

// A one-shot burst of particles from the object's position.
class ParticleBurst : public Component {
 public:
  ParticleBurst() : Component(DrawRole::Particles) {}
  int count = 24;
  float speed = 3;
  float lifetime = 0.8f;
  float size = 0.12f;
  Color startColor{1, 0.85f, 0.3f, 1};
  Color endColor{1, 0.5f, 0.1f, 0};
  void Play();
  bool isPlaying() const;
  double startedAt = -1;  // world time of the last Play
};

}  // namespace engine
