#pragma once
// Pictures drawn in code rather than read from files: rounded rectangles,
// pills and circles, painted antialiased by the backend at the size they are
// shown, so a corner stays round and crisp however big the window is.
//
//   image.sprite = engine::shapes::RoundedRect(18);   // a card or a button
//   image.sprite = engine::shapes::Pill();            // ends fully round
//   image.sprite = engine::shapes::Circle();          // round in any box (keep its aspect)
//
// Tint them with the graphic's colour: the layers of these three are white.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics.h"

namespace engine::shapes {

// Corners of `radius` points on an interface canvas (sprite pixels at the
// default 100 pixels per unit).
std::shared_ptr<Sprite> RoundedRect(float radius);
std::shared_ptr<Sprite> Pill();
// A pill with a square shape of its own, so a kept-aspect image shows it round.
std::shared_ptr<Sprite> Circle();
// Any stack of layers; `w`, `h` its own shape when it has one (0: none).
std::shared_ptr<Sprite> Layered(std::vector<ShapeLayer> layers, int w = 0, int h = 0);

// Paints `layers` into `w` x `h` pixels, straight (not premultiplied) RGBA
// bytes, row by row from the top; `pixelsPerSpritePixel` turns the layers'
// `radius` into output pixels. Each pixel's coverage is its distance to the
// layer's edge, so an edge on a pixel boundary is sharp and a curve blends
// over one pixel.
std::vector<std::uint8_t> Paint(const std::vector<ShapeLayer>& layers, int w, int h, float pixelsPerSpritePixel);

// The layer's corner radius in output pixels for a layer box of `w` x `h`.
float CornerRadius(const ShapeLayer& layer, float w, float h, float pixelsPerSpritePixel);

}  // namespace engine::shapes
