// Draws the showcase's pictures pixel by pixel and writes them with SDL2_image:
// a landscape (JPEG), a rounded tile, a pill button and a star (PNG, with alpha).
// Run through scripts/make_showcase_pictures.sh; the results are committed.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Channels run from 0 to 1, and the colour is not premultiplied by alpha: the shaders return it
// plain and Write does the weighting.
struct Rgba {
  float r, g, b, a;
};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Eases from 0 at e0 to 1 at e1 and stays flat beyond; e0 and e1 must differ, or the division is
// by zero. Smooth(0, 1, 0.25) gives 0.0625 * 2.5, about 0.16.
float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool Write(const std::string& file, int w, int h, const std::function<Rgba(float, float)>& shade, bool jpeg) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Four samples a pixel keep the edges smooth.
      Rgba sum{0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // k picks a corner of a 2 by 2 grid inside the pixel: k = 2 samples at x + 0.25, y + 0.75.
        // Dividing by w and h hands the shader 0 to 1, with v growing downwards.
        Rgba c = shade((x + 0.25f + 0.5f * (k % 2)) / w, (y + 0.25f + 0.5f * (k / 2)) / h);
        // Colour is weighted by alpha so clear samples do not tint the edge. One opaque white
        // sample and three clear ones sum to 0.25 in each channel; the division below restores
        // white at alpha 0.25.
        sum = {sum.r + c.r * c.a / 4, sum.g + c.g * c.a / 4, sum.b + c.b * c.a / 4, sum.a + c.a / 4};
      }
      if (sum.a > 0) sum = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a};
      // Rows are stepped by pitch, since SDL may pad them beyond w * 4 bytes.
      auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = static_cast<Uint8>(Clamp01(sum.r) * 255 + 0.5f);
      p[1] = static_cast<Uint8>(Clamp01(sum.g) * 255 + 0.5f);
      p[2] = static_cast<Uint8>(Clamp01(sum.b) * 255 + 0.5f);
      p[3] = static_cast<Uint8>(Clamp01(sum.a) * 255 + 0.5f);
    }
  int rc = jpeg ? IMG_SaveJPG(s, file.c_str(), 90) : IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) std::fprintf(stderr, "could not write %s: %s\n", file.c_str(), IMG_GetError());
  return rc == 0;
}

// Signed distance to a rounded box centred at 0 with half size (hx, hy).
float RoundedBox(float x, float y, float hx, float hy, float r) {
  // qx and qy are measured from the centre of the corner's circle. Outside it on both axes the
  // hypot counts; deep inside, the larger negative one does. With half size 0.47 and r 0.16 the
  // centre gives -0.31 - 0.16 = -0.47.
  float qx = std::abs(x) - hx + r, qy = std::abs(y) - hy + r;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

Rgba Landscape(float u, float v) {
  Rgba sky = Mix({0.36f, 0.62f, 0.93f, 1}, {0.98f, 0.80f, 0.60f, 1}, Smooth(0.0f, 0.62f, v));
  // v is scaled by about 320/480, the picture's height over its width, so the sun comes out round.
  float sun = std::hypot(u - 0.72f, (v - 0.30f) * 0.66f);
  Rgba c = Mix(sky, {1, 0.93f, 0.55f, 1}, 1 - Smooth(0.075f, 0.085f, sun));
  c = Mix(c, {1, 0.95f, 0.7f, 1}, 0.35f * (1 - Smooth(0.08f, 0.22f, sun)));
  float far = 0.58f - 0.07f * std::sin(u * 7.0f + 1.0f) - 0.04f * std::sin(u * 17.0f);
  c = Mix(c, {0.42f, 0.55f, 0.70f, 1}, Smooth(far - 0.004f, far + 0.004f, v));
  float near = 0.70f - 0.06f * std::sin(u * 4.0f + 2.5f);
  Rgba grass = Mix({0.40f, 0.70f, 0.30f, 1}, {0.20f, 0.48f, 0.20f, 1}, Smooth(0.7f, 1.0f, v));
  c = Mix(c, grass, Smooth(near - 0.004f, near + 0.004f, v));
  // Each axis is divided by its half width, which puts the ellipse's shore at exactly 1.
  float lake = std::hypot((u - 0.32f) / 0.22f, (v - 0.86f) / 0.06f);
  Rgba water = Mix({0.30f, 0.55f, 0.85f, 1}, {0.55f, 0.78f, 0.95f, 1}, 0.5f + 0.5f * std::sin(u * 90.0f));
  c = Mix(c, water, 1 - Smooth(0.97f, 1.03f, lake));
  // A small tree.
  float trunk = RoundedBox(u - 0.80f, v - 0.74f, 0.008f, 0.05f, 0.004f);
  c = Mix(c, {0.45f, 0.30f, 0.18f, 1}, 1 - Smooth(-0.002f, 0.002f, trunk));
  float crown = std::hypot(u - 0.80f, (v - 0.66f) * 0.8f) - 0.05f;
  c = Mix(c, {0.16f, 0.45f, 0.22f, 1}, 1 - Smooth(-0.003f, 0.003f, crown));
  return c;
}

Rgba Tile(float u, float v) {
  float d = RoundedBox(u - 0.5f, v - 0.5f, 0.47f, 0.47f, 0.16f);
  float alpha = 1 - Smooth(-0.008f, 0.008f, d);
  // Lighter top, darker bottom rim: a soft raised look that tints well.
  float shade = 1.0f - 0.16f * Smooth(0.3f, 1.0f, v) - 0.12f * Smooth(-0.05f, 0.0f, d) * (v > 0.5f ? 1.0f : 0.0f);
  return {shade, shade, shade, alpha};
}

Rgba Pill(float u, float v) {
  // Worked out in pixels of the 256 by 96 picture so the ends are true half circles (radius 44
  // equals the half height), then divided by 96 to make the edge widths below fractions of the
  // height.
  float d = RoundedBox((u - 0.5f) * 256, (v - 0.5f) * 96, 124, 44, 44) / 96;
  float alpha = 1 - Smooth(-0.01f, 0.01f, d);
  float shade = 1.0f - 0.12f * Smooth(0.45f, 1.0f, v);
  return {shade, shade, shade, alpha};
}

// Signed distance to a five-pointed star (negative inside), point up.
float StarDistance(float x, float y, float outer, float inner) {
  float vx[10], vy[10];
  for (int i = 0; i < 10; ++i) {
    // Starts at a quarter turn, straight up, and steps 36 degrees; even corners are tips, odd ones
    // notches.
    float a = 1.5707963f + static_cast<float>(i) * 3.14159265f / 5;
    float r = i % 2 ? inner : outer;
    vx[i] = r * std::cos(a);
    vy[i] = r * std::sin(a);
  }
  float best = 1e9f;
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++) {
    float ex = vx[i] - vx[j], ey = vy[i] - vy[j];
    float t = Clamp01(((x - vx[j]) * ex + (y - vy[j]) * ey) / (ex * ex + ey * ey));
    best = std::min(best, std::hypot(x - vx[j] - t * ex, y - vy[j] - t * ey));
    // Even-odd rule: each edge crossed to the right of the point flips `inside`. A level edge
    // fails the first test, so ey is never zero in the division.
    if ((vy[i] > y) != (vy[j] > y) && x < vx[j] + (y - vy[j]) * ex / ey) inside = !inside;
  }
  return inside ? -best : best;
}

Rgba Star(float u, float v) {
  // y is flipped to point up. The centre sits at v = 0.54 because the tip rises 0.47 but the lower
  // points drop only about 0.38, leaving similar margins.
  float x = u - 0.5f, y = 0.54f - v;
  float d = StarDistance(x, y, 0.47f, 0.2f);
  float alpha = 1 - Smooth(-0.008f, 0.008f, d);
  Rgba gold = Mix({1.0f, 0.93f, 0.50f, 1}, {0.96f, 0.62f, 0.10f, 1}, Clamp01(0.5f - y * 1.4f));
  Rgba c = Mix(gold, {0.72f, 0.40f, 0.06f, 1}, Smooth(-0.035f, -0.015f, d));
  c.a = alpha;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "content/showcase";
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  // The first picture that fails stops the rest from being written.
  bool ok = Write(dir + "/landscape.jpg", 480, 320, Landscape, true) && Write(dir + "/tile.png", 128, 128, Tile, false) &&
            Write(dir + "/pill.png", 256, 96, Pill, false) && Write(dir + "/star.png", 96, 96, Star, false);
  IMG_Quit();
  return ok ? 0 : 1;
}
