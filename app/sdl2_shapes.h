#pragma once
// Shapes for the SDL2 backend: the layers of a drawn sprite (engine/shapes.h)
// painted into textures at the pixel size they are shown, kept while used.
//
// Implemented:
//  [x] one rounded rectangle over the whole box (buttons, cards, pills,
//      circles): painted once per radius and drawn as nine parts, the
//      corners 1:1 and a flat middle stretched, so any size costs one texture
//  [x] stacks of layers (the coin): painted whole at the size shown
//  [x] textures cached by size, radius and colours; ones not drawn for a
//      while are let go once there are many
//  [x] no texture larger than kMaxSide pixels a side: a shape zoomed past
//      that is painted at that size and stretched
#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/graphics.h"

namespace app {

// A painted shape and how to lay it over its box: corners of `left`, `top`,
// `right`, `bottom` pixels drawn as they are, the rest stretched (all zero
// and the texture's own size: drawn whole, 1:1).
struct PaintedShape {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  // The middle column is one colour from top to bottom (a rounded
  // rectangle's straight top and bottom edges lie on whole pixels).
  bool plainMiddleColumn = false;
  // Painted smaller than its box (a box too large to paint): drawn stretched, whole.
  bool stretched = false;
};

class ShapeCache {
 public:
  static constexpr int kMaxSide = 1024;

  explicit ShapeCache(SDL_Renderer* renderer);
  ~ShapeCache();
  void Attach(SDL_Renderer* renderer) { renderer_ = renderer; }
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // The shape of `sprite` for a box of `w` x `h` output pixels, one sprite
  // pixel being `pixelsPerSpritePixel` of them; null when it cannot be made.
  const PaintedShape* Get(const engine::Sprite& sprite, int w, int h, float pixelsPerSpritePixel);
  void EndFrame();
  // Textures painted so far (tests, benchmarks).
  int paints() const { return paints_; }
  std::size_t size() const { return shapes_.size(); }

 private:
  struct Entry {
    PaintedShape shape;
    std::uint64_t lastUsed = 0;
  };
  PaintedShape* Make(const std::vector<engine::ShapeLayer>& layers, int w, int h, float pixelsPerSpritePixel);

  SDL_Renderer* renderer_;
  std::map<std::vector<float>, Entry> shapes_;
  std::vector<float> key_;  // reused: a frame of known shapes allocates nothing
  std::uint64_t frame_ = 0;
  int paints_ = 0;
};

}  // namespace app
