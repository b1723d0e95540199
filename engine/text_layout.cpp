#include "engine/text_layout.h"

#include <linebreak.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace engine {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

struct Char {
  size_t begin, end;
  char32_t cp;
};

// Code points with their byte ranges; a malformed byte stands for itself.
std::vector<Char> Decode(std::string_view s) {
  std::vector<Char> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t cp = 0xFFFD;
    if (n == 0 || i + n > s.size()) {
      n = 1;
    } else {
      cp = n == 1 ? b0 : b0 & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 0x2) {
          n = 1;
          cp = 0xFFFD;
          break;
        }
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    out.push_back({i, i + n, cp});
    i += n;
  }
  return out;
}

bool IsNewline(char32_t c) { return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || IsNewline(c); }

// Marks that belong to the letter before them: a word is never cut before one.
bool IsMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) ||
         (c >= 0x06E7 && c <= 0x06E8) || (c >= 0x06EA && c <= 0x06ED) || (c >= 0x3099 && c <= 0x309A) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
}

// Small kana and the prolonged sound mark: Japanese never starts a line with
// one (the strict rule; libunibreak follows the normal one, which allows it).
bool IsSmallKana(char32_t c) {
  switch (c) {
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083: case 0x3085:
    case 0x3087: case 0x308E: case 0x3095: case 0x3096: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7:
    case 0x30A9: case 0x30C3: case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6:
    case 0x30FC:
      return true;
    default:
      return (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF70);
  }
}

// -1 for a right-to-left letter (Hebrew, Arabic and their marks), 1 for a
// left-to-right one (Latin, Greek, Cyrillic, kana, kanji), 0 for the rest.
int Direction(char32_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F)
    return IsMark(c) ? 0 : -1;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
      (c >= 0x370 && c <= 0x52F && !IsMark(c)) || (c >= 0x3040 && c <= 0x30FF && c != 0x30FB) || (c >= 0x3400 && c <= 0x9FFF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF5A) || c == 0x200E)
    return 1;
  return 0;
}

bool IsJapanese(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); }

// The text without the blanks and line feeds at its end.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    auto last = Decode(s.substr(start));
    if (last.size() != 1 || !IsBlank(last.front().cp)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

struct Segment {
  size_t begin, end;
  bool hard;  // a line feed ends it
};

class Layouter {
 public:
  Layouter(const TextLayoutRequest& r, TextMeasure& m) : r_(r), m_(m), chars_(Decode(r.text)) {
    std::vector<size_t>& hard = hard_;
    std::vector<size_t> breaks = LineBreakOpportunities(r.text, &hard);
    size_t begin = 0;
    for (size_t b : breaks) {
      const bool isHard = std::binary_search(hard.begin(), hard.end(), b);
      if (!r.wrap && !isHard) continue;
      segments_.push_back({begin, b, isHard});
      begin = b;
    }
    if (begin < r.text.size()) segments_.push_back({begin, r.text.size(), false});
    // Where a word may be cut when nothing else helps: between characters, never before a mark.
    for (size_t i = 0; i < chars_.size(); ++i)
      if (i + 1 == chars_.size() || !IsMark(chars_[i + 1].cp)) cuts_.push_back(chars_[i].end);
  }

  float Width(std::string_view line, int px) { return m_.MeasureLine(TrimEnd(line), px, r_.bold).x; }
  float Height(std::string_view line, int px) { return m_.MeasureLine(line, px, r_.bold).y; }

  struct Lines {
    std::vector<std::string> lines;
    std::vector<size_t> starts;  // where each line starts in the text
    bool overflow = false;  // a line wider than the box
    bool cutWord = false;
  };

  Lines Wrap(int px, bool cutWords) {
    const float w = r_.box.x;
    Lines out;
    size_t cur = kNone, curEnd = 0;
    auto flush = [&] {
      if (cur != kNone) {
        out.lines.emplace_back(TrimEnd(r_.text.substr(cur, curEnd - cur)));
        out.starts.push_back(cur);
      }
      cur = kNone;
    };
    for (const Segment& seg : segments_) {
      if (cur != kNone) {
        if (Width(r_.text.substr(cur, seg.end - cur), px) > w) flush();
        else curEnd = seg.end;
      }
      if (cur == kNone) {
        cur = seg.begin;
        curEnd = seg.end;
      }
      if (Width(r_.text.substr(cur, curEnd - cur), px) > w) {
        if (cutWords && r_.wrap) {
          out.cutWord = true;
          cur = Cut(cur, curEnd, px, out);
        } else {
          out.overflow = true;
        }
      }
      if (seg.hard) flush();
    }
    flush();
    return out;
  }

  // Breaks the too-wide line [begin, end) between characters; the lines
  // before its last piece go out, the last piece's start is returned (kNone
  // when nothing is left).
  size_t Cut(size_t begin, size_t end, int px, Lines& out) {
    const float w = r_.box.x;
    auto k = static_cast<size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), begin) - cuts_.begin());
    size_t start = begin;
    for (;;) {
      size_t best = kNone, j = k;
      for (; j < cuts_.size() && cuts_[j] <= end; ++j) {
        if (Width(r_.text.substr(start, cuts_[j] - start), px) <= w) best = j;
        else break;
      }
      if (j >= cuts_.size() || cuts_[j] > end) return start;  // the rest fits
      if (best == kNone) {
        best = j;  // one character wider than the box
        out.overflow = true;
      }
      out.lines.emplace_back(TrimEnd(r_.text.substr(start, cuts_[best] - start)));
      out.starts.push_back(start);
      start = cuts_[best];
      k = best + 1;
      if (start >= end) return kNone;
    }
  }

  float BlockHeight(const std::vector<std::string>& lines, int px) {
    float h = 0;
    for (auto& l : lines) h += Height(l, px);
    return h;
  }

  // Inside the box both ways; a box too low for even one line at the
  // smallest size still shows that line (Truncate keeps one).
  bool Fits(const Lines& l, int px) { return !l.overflow && (l.lines.empty() || BlockHeight(l.lines, px) <= r_.box.y); }

  // The longest start of `line` that fits with "…" after it.
  std::string Ellipsize(const std::string& line, int px) {
    auto chars = Decode(line);
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < chars.size(); ++i)
      if (i + 1 == chars.size() || !IsMark(chars[i + 1].cp)) ends.push_back(chars[i].end);
    auto with = [&](size_t n) { return std::string(TrimEnd(std::string_view(line).substr(0, ends[n]))) + std::string(kEllipsis); };
    size_t lo = 0, hi = ends.size() - 1;  // the answer is in [lo, hi]
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (Width(with(mid), px) <= r_.box.x) lo = mid;
      else hi = mid - 1;
    }
    return with(lo);
  }

  TextLayout Run() {
    TextLayout out;
    const int maxPx = std::max(1, r_.pixelSize);
    const int minPx = r_.minPixelSize <= 0 ? maxPx : std::clamp(r_.minPixelSize, 1, maxPx);
    out.pixelSize = maxPx;
    if (r_.text.empty()) return out;
    if (r_.box.x <= 0) {
      // Nothing bounds it (a label in the world): one line per line feed.
      TextLayoutRequest unbounded = r_;
      unbounded.wrap = false;
      unbounded.box = {1e30f, 1e30f};
      Layouter plain(unbounded, m_);
      out.lines = plain.Wrap(maxPx, false).lines;
      return Finish(out);
    }
    Lines lines = Wrap(maxPx, false);
    if (!Fits(lines, maxPx)) {
      // The largest size that fits, if any does.
      std::optional<std::pair<int, Lines>> best;
      int lo = minPx, hi = maxPx - 1;
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        Lines l = Wrap(mid, false);
        if (Fits(l, mid)) {
          best.emplace(mid, std::move(l));
          lo = mid + 1;
        } else {
          hi = mid - 1;
        }
      }
      if (best) {
        out.pixelSize = best->first;
        lines = std::move(best->second);
      } else {
        out.pixelSize = minPx;
        lines = Wrap(minPx, true);
        Truncate(lines, out);
      }
    }
    if (r_.wrap && !out.truncated && lines.lines.size() > 1) lines = Balance(std::move(lines), out.pixelSize);
    KeepDirections(lines);
    out.lines = std::move(lines.lines);
    return Finish(out);
  }

  // A line broken out of a paragraph is drawn in the paragraph's direction
  // even when it begins with a word of the other (a Latin name opening the
  // second line of an Arabic sentence): an invisible direction mark first.
  void KeepDirections(Lines& l) {
    for (size_t i = 0; i < l.lines.size() && i < l.starts.size(); ++i) {
      size_t para = 0;
      for (size_t h : hard_)
        if (h <= l.starts[i]) para = h;
      const int paragraph = FirstStrong(r_.text.substr(para));
      const int line = FirstStrong(l.lines[i]);
      if (paragraph < 0 && line >= 0) l.lines[i] = "\u200F" + l.lines[i];
      else if (paragraph > 0 && line < 0) l.lines[i] = "\u200E" + l.lines[i];
    }
  }

  // -1 right to left, 1 left to right, 0 no strong letter before the line's end.
  static int FirstStrong(std::string_view s) {
    for (const Char& c : Decode(s)) {
      if (IsNewline(c.cp)) return 0;
      if (int d = Direction(c.cp)) return d;
    }
    return 0;
  }

  // The same number of lines in the narrowest width that still holds them,
  // so a wrapped text reads as even lines rather than one long and a last
  // short one (a lone word, or "た！" under a Japanese sentence).
  Lines Balance(Lines lines, int px) {
    const float full = r_.box.x;
    const size_t count = lines.lines.size();
    float lo = 0, hi = full;
    for (int i = 0; i < 12 && hi - lo > 1; ++i) {
      const float mid = (lo + hi) / 2;
      r_.box.x = mid;
      Lines l = Wrap(px, false);
      if (!l.overflow && l.lines.size() <= count) {
        hi = mid;
        lines = std::move(l);
      } else {
        lo = mid;
      }
    }
    r_.box.x = full;
    return lines;
  }

  // At the smallest size: as many lines as the box holds (one at least), the
  // last one cut with an ellipsis when any are left out; lines still too
  // wide end with one too.
  void Truncate(Lines& l, TextLayout& out) {
    const int px = out.pixelSize;
    size_t keep = 0;
    float h = 0;
    for (auto& line : l.lines) {
      float lh = Height(line, px);
      if (keep > 0 && h + lh > r_.box.y) break;
      h += lh;
      ++keep;
    }
    if (keep < l.lines.size()) {
      l.lines.resize(keep);
      l.starts.resize(keep);
      l.lines.back() = Ellipsize(l.lines.back(), px);
      out.truncated = true;
    }
    for (auto& line : l.lines)
      if (Width(line, px) > r_.box.x) {
        line = Ellipsize(line, px);
        out.truncated = true;
      }
  }

  TextLayout& Finish(TextLayout& out) {
    out.size = {};
    for (auto& line : out.lines) {
      Vec2 s = m_.MeasureLine(line, out.pixelSize, r_.bold);
      out.size.x = std::max(out.size.x, s.x);
      out.size.y += s.y;
    }
    return out;
  }

 private:
  TextLayoutRequest r_;  // a copy: balancing narrows its box for a while
  TextMeasure& m_;
  std::vector<Char> chars_;
  std::vector<Segment> segments_;
  std::vector<size_t> cuts_;  // byte offsets after a character where a word may be cut
  std::vector<size_t> hard_;  // byte offsets after a line feed
};

}  // namespace

std::string TextLayout::Joined() const {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<size_t> LineBreakOpportunities(std::string_view text, std::vector<size_t>* mandatory) {
  static std::once_flag once;
  std::call_once(once, [] { init_linebreak(); });
  std::vector<size_t> out;
  if (mandatory) mandatory->clear();
  if (text.empty()) return out;
  // Japanese texts follow the Japanese variant of the rules.
  const char* lang = nullptr;
  for (const Char& c : Decode(text))
    if (IsJapanese(c.cp)) {
      lang = "ja";
      break;
    }
  std::vector<char> brks(text.size());
  set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), lang, brks.data());
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (brks[i] == LINEBREAK_MUSTBREAK) {
      out.push_back(i + 1);
      if (mandatory) mandatory->push_back(i + 1);
    } else if (brks[i] == LINEBREAK_ALLOWBREAK) {
      auto next = Decode(text.substr(i + 1, std::min<size_t>(4, text.size() - i - 1)));
      if (!next.empty() && IsSmallKana(next.front().cp)) continue;
      out.push_back(i + 1);
    }
  }
  return out;
}

TextLayout LayOutText(const TextLayoutRequest& request, TextMeasure& measure) {
  return Layouter(request, measure).Run();
}

}  // namespace engine
