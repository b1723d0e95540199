#pragma once
// The SDL2 render backend: draws the engine's draw list with SDL_Renderer.
//
// Implemented:
//  [x] world sprites through the orthographic camera (position, size)
//  [x] interface images and texts on screen-space canvases (anchored rectangles)
//  [x] colour and alpha, sorting order, scale, turn about the vertical axis
//      (drawn narrowed by cos(angle), mirrored past a quarter turn) and about z
//  [x] particle bursts as soft additive dots
//  [x] the logical portrait screen scaled to fit the output, letterboxed,
//      drawn at the output's full pixel density (text rendered at that size)
//  [x] nine-slice pictures (Sprite::border): corners and edges at their
//      size, the middle stretched; mirrored and turned as a whole
//  [x] drawn shapes (Sprite::shape, app/sdl2_shapes.h) painted at the pixel
//      size shown, their box snapped to whole pixels so edges stay sharp
//  [x] a frame prepared before the SDL renderer exists (pictures decoded,
//      texts laid out and rendered), so the first frame only uploads and draws
// Not implemented: masks, shaders.
#include <SDL.h>

#include <memory>

#include "app/sdl2_images.h"
#include "app/sdl2_shapes.h"
#include "app/sdl2_text.h"
#include "engine/draw_list.h"
#include "engine/world.h"

namespace app {

// Where the logical screen lands on the output: output = offset + scale * logical.
struct Viewport {
  float scale = 1;
  float x = 0, y = 0;
  engine::Vec2 logical{720, 1280};
  static Viewport Fit(int outputW, int outputH, engine::Vec2 logical);
  engine::Vec2 ToLogical(engine::Vec2 output) const { return {(output.x - x) / scale, (output.y - y) / scale}; }
};

class SdlRenderer {
 public:
  // Not yet drawing: frames can be prepared, and drawn once attached.
  SdlRenderer();
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void Attach(SDL_Renderer* renderer);
  // What Render(frame, viewport) needs made, made without drawing: the
  // pictures decoded, the texts laid out and rendered. Needs no renderer and
  // may run on another thread while nothing else uses this one.
  void Prepare(const engine::DrawList& frame, const Viewport& viewport);

  // Clears the output and draws `frame` (built with images().SpriteSize, so
  // kept-aspect pictures have their shape); the caller presents.
  void Render(const engine::DrawList& frame, const Viewport& viewport);
  // The same for a list of `world` built here (tests, benchmarks).
  void Render(const engine::World& world, const Viewport& viewport);

  TextCache& texts() { return texts_; }
  ImageCache& images() { return images_; }
  ShapeCache& shapes() { return shapes_; }
  const engine::DrawList& lastFrame() const { return list_; }

 private:
  void Draw(const engine::DrawItem& item, const Viewport& v);
  bool DrawShape(const engine::DrawItem& item, const Viewport& v);
  void DrawNineSlice(SDL_Texture* tex, const SDL_Rect& src, const engine::DrawItem& item, SDL_FRect dst, float scale);

  // Source and output edges of one axis of a nine-slice draw: outer edge,
  // inner edges, outer edge.
  struct Slices {
    int src[4];
    float dst[4];
  };
  void DrawSliced(SDL_Texture* tex, const Slices& columns, const Slices& rows, const engine::DrawItem& item,
                  bool mirrored, bool plainMiddleColumn = false);

  SDL_Renderer* renderer_;
  TextCache texts_;
  ImageCache images_;
  ShapeCache shapes_;
  engine::DrawList list_;
  SDL_Texture* white_ = nullptr;
  SDL_Texture* dot_ = nullptr;
};

}  // namespace app
