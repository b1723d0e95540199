#pragma once
// Text for the SDL2 backend: SDL2_ttf with HarfBuzz shaping, FriBidi for the
// order of right-to-left runs, fontconfig to pick a font per script.
//
// Implemented:
//  [x] Latin, Cyrillic, Arabic and Japanese, each with a font chosen for it
//  [x] mixed-direction lines: runs shaped in logical order, laid out visually
//  [x] joined Arabic (HarfBuzz picks the contextual forms)
//  [x] bold, left / centre / right alignment, several lines split at '\n'
//  [x] textures cached per text, size, weight and alignment; colour and alpha
//      are applied when drawing, so a fading label is never re-rendered
// Not implemented: word wrapping, rich text.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics.h"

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

class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // White text, to be tinted when drawn; null texture for empty or unrenderable text.
  const TextTexture& Get(const std::string& text, int pixelSize, bool bold, engine::TextAlign align);
  // Drops textures not asked for in the last frames (counters change every frame).
  void EndFrame();
  size_t size() const { return entries_.size(); }
  int renders() const { return renders_; }

 private:
  TTF_Font* Font(Script script, bool bold, int pixelSize);
  SDL_Surface* RenderLine(const std::string& line, int pixelSize, bool bold);

  using Key = std::tuple<std::string, int, bool, int>;
  struct Entry {
    TextTexture tex;
    std::uint64_t lastUsed = 0;
  };
  SDL_Renderer* renderer_;
  std::map<Key, Entry> entries_;
  std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
  std::map<std::pair<Script, bool>, FontFile> files_;
  std::uint64_t frame_ = 0;
  int renders_ = 0;
};

}  // namespace app
