// Checks a screenshot of the showcase: the screen's size, that something was
// drawn, and that the Arabic line reads right to left with joined letters
// (its long first word on the right, its short second word on the left, each
// one unbroken piece of ink).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/showcase_scene.h"

namespace {

int Fail(const char* what) {
  std::printf("FAIL: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: screenshot_check FILE.png WIDTH HEIGHT\n");
    return 2;
  }
  int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  SDL_Surface* loaded = IMG_Load(argv[1]);
  if (!loaded) return Fail(IMG_GetError());
  SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!img) return Fail("cannot convert the picture");
  std::printf("screenshot %dx%d\n", img->w, img->h);
  if (img->w != width || img->h != height) return Fail("wrong size");

  auto px = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };

  // Not blank: many colours, and no single colour covering nearly all of it.
  std::set<int> colours;
  auto background = px(2, 2);
  long same = 0;
  for (int y = 0; y < img->h; y += 2)
    for (int x = 0; x < img->w; x += 2) {
      auto c = px(x, y);
      colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
      same += c == background;
    }
  long samples = static_cast<long>((img->w + 1) / 2) * ((img->h + 1) / 2);
  std::printf("%zu colours, %.1f%% background\n", colours.size(), 100.0 * same / samples);
  if (colours.size() < 200) return Fail("too few colours: nothing drawn");
  if (same > samples * 9 / 10) return Fail("almost all background");

  // The Arabic band: columns holding ink, grouped into pieces.
  int top = app::kShowcaseArabicTop, bottom = top + app::kShowcaseArabicHeight;
  auto bg = px(4, top + 4);
  std::vector<bool> ink(img->w, false);
  for (int x = 0; x < img->w; ++x)
    for (int y = top; y < bottom && !ink[x]; ++y) {
      auto c = px(x, y);
      ink[x] = std::abs(c[0] - bg[0]) + std::abs(c[1] - bg[1]) + std::abs(c[2] - bg[2]) > 150;
    }
  struct Piece {
    int from, to;
  };
  std::vector<Piece> pieces;
  const int kGap = 6;  // narrower blanks are inside a glyph, not between words
  for (int x = 0; x < img->w; ++x) {
    if (!ink[x]) continue;
    if (!pieces.empty() && x - pieces.back().to <= kGap) pieces.back().to = x;
    else pieces.push_back({x, x});
  }
  std::printf("Arabic line: %zu piece(s):", pieces.size());
  for (auto& p : pieces) std::printf(" [%d..%d]", p.from, p.to);
  std::printf("\n");
  if (pieces.size() != 2) return Fail("the Arabic line should be two unbroken words (letters joined)");
  int left = pieces[0].to - pieces[0].from, right = pieces[1].to - pieces[1].from;
  if (right < left * 3 / 2) return Fail("the first (long) word is not on the right: not drawn right to left");
  SDL_FreeSurface(img);
  std::printf("screenshot ok\n");
  return 0;
}
