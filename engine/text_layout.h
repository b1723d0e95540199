#pragma once
// Lays a text out in its box: lines broken where the Unicode line-breaking
// rules allow (libunibreak: between words, between most Japanese characters,
// never before a closing mark), a best-fit size between a largest and a
// smallest one, and an ellipsis ("…") ending a text that still does not fit.
// Lines stay in logical order; the backend reorders right-to-left runs of
// each line when it draws. Measuring is the backend's (its fonts and
// shaping), so sizes here are in the backend's pixels.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width and height of one line (no line break in it) drawn at `pixelSize`.
  virtual Vec2 MeasureLine(std::string_view line, int pixelSize, bool bold) = 0;
};

struct TextLayoutRequest {
  std::string_view text;
  int pixelSize = 36;    // the largest size
  int minPixelSize = 0;  // best fit shrinks down to this; at or above pixelSize: one size
  bool bold = false;
  bool wrap = false;     // break lines to keep within the box's width
  Vec2 box{};            // width and height in pixels; a width of 0 or less bounds nothing
};

struct TextLayout {
  std::vector<std::string> lines;  // each in logical order, trailing blanks dropped
  int pixelSize = 0;
  Vec2 size{};                     // the block: widest line, lines' heights added
  bool truncated = false;          // did not fit at the smallest size: ends with "…"
  // The lines joined by '\n', as a backend that stacks lines draws them.
  std::string Joined() const;
};

inline constexpr std::string_view kEllipsis = "\u2026";

TextLayout LayOutText(const TextLayoutRequest& request, TextMeasure& measure);

// The byte offsets of `text` after which a line may break (the end of the
// text excluded), by the Unicode line-breaking rules; `mandatory` gets those
// where a line must break (after a line feed).
std::vector<size_t> LineBreakOpportunities(std::string_view text, std::vector<size_t>* mandatory = nullptr);

}  // namespace engine
