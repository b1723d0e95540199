/*
 * Builds sprites that carry a list of shape layers instead of pixels, and turns such a list into
 * RGBA bytes. The sprite builders go through Layered, which only stores the layers. Paint needs no
 * sprite: it blends the layers in list order, the first at the bottom, with corners from
 * CornerRadius, then converts the result to bytes.
 */
#include "engine/shapes.h"

#include <algorithm>
#include <cmath>

namespace engine::shapes {
namespace {

constexpr Color kWhite{1, 1, 1, 1};

// Clamping comes first so the cast cannot wrap; 0.5 gives 127.5, rounded to 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

}  // namespace

std::shared_ptr<Sprite> Layered(std::vector<ShapeLayer> layers, int w, int h) {
  auto s = std::make_shared<Sprite>();
  s->name = "shape";
  s->w = w;
  s->h = h;
  s->shape = std::move(layers);
  return s;
}

std::shared_ptr<Sprite> RoundedRect(float radius) { return Layered({{.radius = radius, .color = kWhite}}); }

std::shared_ptr<Sprite> Pill() { return Layered({{.roundness = 0.5f, .color = kWhite}}); }

std::shared_ptr<Sprite> Circle() { return Layered({{.roundness = 0.5f, .color = kWhite}}, 100, 100); }

// Half the shorter side is the limit: radius 10 at scale 2 in a 100 x 30 box gives 20, clamped to
// 15.
float CornerRadius(const ShapeLayer& layer, float w, float h, float pixelsPerSpritePixel) {
  float shorter = std::max(0.0f, std::min(w, h));
  return std::clamp(layer.radius * pixelsPerSpritePixel + layer.roundness * shorter, 0.0f, shorter / 2);
}

std::vector<std::uint8_t> Paint(const std::vector<ShapeLayer>& layers, int w, int h, float pixelsPerSpritePixel) {
  // A negative size counts as zero and must be clamped before the cast to size_t below.
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Premultiplied while the layers stack up.
  std::vector<float> acc(static_cast<std::size_t>(w) * h * 4, 0.0f);
  for (const ShapeLayer& layer : layers) {
    const float x0 = layer.x0 * w, x1 = layer.x1 * w, y0 = layer.y0 * h, y1 = layer.y1 * h;
    const float hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    if (hw <= 0 || hh <= 0 || layer.color.a <= 0) continue;
    const float cx = x0 + hw, cy = y0 + hh;
    const float r = CornerRadius(layer, x1 - x0, y1 - y0, pixelsPerSpritePixel);
    // Rounds outward to take in partly covered pixels, then clips to the picture: x from 2.3 to
    // 7.6 visits columns 2 to 7.
    const int px0 = std::max(0, static_cast<int>(std::floor(x0))), px1 = std::min(w, static_cast<int>(std::ceil(x1)));
    const int py0 = std::max(0, static_cast<int>(std::floor(y0))), py1 = std::min(h, static_cast<int>(std::ceil(y1)));
    for (int y = py0; y < py1; ++y)
      for (int x = px0; x < px1; ++x) {
        // Signed distance from the pixel's centre to the rounded edge, negative inside.
        float qx = std::abs(static_cast<float>(x) + 0.5f - cx) - (hw - r);
        float qy = std::abs(static_cast<float>(y) + 0.5f - cy) - (hh - r);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // Past a corner's centre the hypot term counts; inside, it is zero and the nearer side
        // decides. A pixel centre right on the edge has d = 0 and gets half coverage.
        float d = outside + std::min(std::max(qx, qy), 0.0f) - r;
        float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (coverage <= 0) continue;
        float a = coverage * layer.color.a;
        float* p = &acc[(static_cast<std::size_t>(y) * w + x) * 4];
        // The layer goes over what is there: alpha 0.5 over 0.5 gives 0.75.
        p[0] = layer.color.r * a + p[0] * (1 - a);
        p[1] = layer.color.g * a + p[1] * (1 - a);
        p[2] = layer.color.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
      }
  }
  std::vector<std::uint8_t> out(acc.size());
  for (std::size_t i = 0; i < acc.size(); i += 4) {
    float a = acc[i + 3];
    // Straight colour; a fully clear pixel keeps the colour of its layer's edge off (white) so
    // filtering at the rim does not darken it.
    float k = a > 0 ? 1 / a : 0;
    // Dividing by alpha undoes the premultiplying: half-clear white holds 0.5, times 2 is 1, so
    // 255.
    out[i] = a > 0 ? Byte(acc[i] * k) : 255;
    out[i + 1] = a > 0 ? Byte(acc[i + 1] * k) : 255;
    out[i + 2] = a > 0 ? Byte(acc[i + 2] * k) : 255;
    out[i + 3] = Byte(a);
  }
  return out;
}

}  // namespace engine::shapes
