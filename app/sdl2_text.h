#pragma once
// Text for the SDL2 backend: SDL2_ttf with HarfBuzz shaping, FriBidi for the
// order of right-to-left runs, fontconfig to pick a font per script.
//
// Implemented:
//  [x] Latin, Cyrillic, Arabic and Japanese, each with a font chosen for it
//  [x] mixed-direction lines: runs shaped in logical order, laid out visually
//  [x] joined Arabic (HarfBuzz picks the contextual forms)
//  [x] bold, left / centre / right alignment, several lines split at '\n'
//  [x] lines wrapped and sizes fitted to the text's rectangle (engine/text_layout.h),
//      measured with the very fonts and shaping that draw them
//  [x] textures cached per text, size, weight and alignment; colour and alpha
//      are applied when drawing, so a fading label is never re-rendered
//  [x] texts rendered before there is a renderer (while the window opens),
//      their textures made when they are first drawn
// Not implemented: rich text.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/text_layout.h"

namespace app {

enum class Script { Latin, Cyrillic, Arabic, Japanese };

struct FontFile {
  std::string path;
  int index = 0;
};

// One line split into runs of one direction and one script, in visual order
// (left to right on screen); each run's text stays in logical order.
struct TextRun {
  std::string utf8;
  Script script = Script::Latin;
  bool rtl = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
std::vector<TextRun> VisualRuns(const std::string& line);

// The installed font fontconfig prefers for a script; empty path when none.
FontFile FindFont(Script script, bool bold);

struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

// Fonts and shaping without a renderer: measures lines for the layout and
// renders them to surfaces. Needs TTF_Init.
class TextShaper : public engine::TextMeasure {
 public:
  TextShaper() = default;
  ~TextShaper() override;
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // What RenderLine's surface measures, without rendering it.
  engine::Vec2 MeasureLine(std::string_view line, int pixelSize, bool bold) override;
  // White text on a transparent surface; the caller frees it.
  SDL_Surface* RenderLine(const std::string& line, int pixelSize, bool bold);

 private:
  TTF_Font* Font(Script script, bool bold, int pixelSize);
  // The font of one run (Latin when its script has none), set to the run's direction and script.
  TTF_Font* RunFont(const TextRun& run, bool bold, int pixelSize);

  std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
  std::map<std::pair<Script, bool>, FontFile> files_;
};

// Where a text item of a frame goes: its lines laid out in its rectangle,
// and the rectangle its glyphs cover.
struct PlacedText {
  const engine::TextLayout* layout = nullptr;  // null: nothing to draw
  const std::string* lines = nullptr;          // the layout's lines joined by '\n', as TextCache draws them
  engine::ScreenRect rect;                     // output pixels
};

// Lays out the texts of frames, keeping each layout while it is asked for.
// A text that does not fit at its smallest size is logged once, by its key,
// in development builds.
class TextLayouter {
 public:
  explicit TextLayouter(engine::TextMeasure& measure) : measure_(measure) {}
  // `item` drawn at `scale` output pixels to the point, the logical screen's
  // corner at `origin` on the output.
  PlacedText Place(const engine::DrawItem& item, float scale, engine::Vec2 origin = {});
  void EndFrame();
  size_t size() const { return layouts_.size(); }

 private:
  void ReportIfTooLong(const engine::DrawItem& item, const engine::Text& text);

  // Text, bold, wrap, largest and smallest pixel size, box width and height.
  using Key = std::tuple<std::string, bool, bool, int, int, int, int>;
  struct Entry {
    engine::TextLayout layout;
    std::string joined;
    std::uint64_t lastUsed = 0;
  };
  const Entry& Find(const engine::Text& text, int maxPx, int minPx, int boxW, int boxH);
  engine::TextMeasure& measure_;
  std::map<Key, Entry> layouts_;
  std::set<std::string> reported_;
  std::uint64_t frame_ = 0;
};

class TextCache {
 public:
  // Without a renderer (null) texts are only rendered to surfaces, until Attach.
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  void Attach(SDL_Renderer* renderer) { renderer_ = renderer; }

  // White text, to be tinted when drawn; null texture for empty or unrenderable text.
  const TextTexture& Get(const std::string& text, int pixelSize, bool bold, engine::TextAlign align);
  // Renders what Get will draw, without a texture yet.
  void Prepare(const std::string& text, int pixelSize, bool bold, engine::TextAlign align);
  // Drops textures and layouts not asked for in the last frames (counters change every frame).
  void EndFrame();
  size_t size() const { return entries_.size(); }
  int renders() const { return renders_; }
  TextShaper& shaper() { return shaper_; }
  TextLayouter& layouter() { return layouter_; }

 private:
  using Key = std::tuple<std::string, int, bool, int>;
  struct Entry {
    TextTexture tex;
    SDL_Surface* rendered = nullptr;  // waiting for a renderer to become the texture
    std::uint64_t lastUsed = 0;
  };
  Entry& Find(const std::string& text, int pixelSize, bool bold, engine::TextAlign align);
  static void Release(Entry& e);
  SDL_Renderer* renderer_;
  TextShaper shaper_;
  TextLayouter layouter_{shaper_};
  std::map<Key, Entry> entries_;
  std::uint64_t frame_ = 0;
  int renders_ = 0;
};

}  // namespace app
