/*
 * Turns UTF-8 text into pixels. A line is cut into runs of one script and direction in screen
 * order, each run gets a system font through fontconfig, and the runs are measured or drawn side
 * by side on one baseline. TextLayouter finds the size and line breaks for a text's box and places
 * the result on the output; TextCache renders the finished lines into a surface and uploads it
 * once a renderer is there. Both count frames by their EndFrame calls and drop what has gone
 * unused for long.
 */
#include "app/sdl2_text.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"

namespace app {
namespace {

// Textures unused this many frames are let go.
constexpr std::uint64_t kKeepFrames = 120;

// Tells the script of a letter by its Unicode block. The multiplication and division signs (0xD7,
// 0xF7) sit among the accented Latin letters and are left out. A letter of a block not listed,
// such as Greek, counts as neutral too, and a line of nothing else falls back to Latin.
std::optional<Script> StrongScript(FriBidiChar c) {
  if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
      (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
    return Script::Arabic;
  if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x9FFF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF))
    return Script::Japanese;
  if (c >= 0x0400 && c <= 0x052F) return Script::Cyrillic;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
    return Script::Latin;
  return std::nullopt;  // digits, spaces, punctuation: take the neighbours' script
}

// Four-letter ISO 15924 names, the form TTF_SetFontScriptName takes. Kana and kanji share one tag
// because StrongScript does not tell them apart.
const char* ScriptTag(Script s) {
  switch (s) {
    case Script::Arabic: return "Arab";
    case Script::Cyrillic: return "Cyrl";
    case Script::Japanese: return "Hani";
    case Script::Latin: break;
  }
  return "Latn";
}

const char* ScriptLang(Script s) {
  switch (s) {
    case Script::Arabic: return "ar";
    case Script::Cyrillic: return "ru";
    case Script::Japanese: return "ja";
    case Script::Latin: break;
  }
  return "en";
}

// A letter put into the fontconfig query so that fonts lacking it rank lower; for Latin an
// accented one, which asks for more than plain ASCII.
FcChar32 SampleChar(Script s) {
  switch (s) {
    case Script::Arabic: return 0x0643;    // kaf
    case Script::Cyrillic: return 0x0416;  // zhe
    case Script::Japanese: return 0x3042;  // hiragana a
    case Script::Latin: break;
  }
  return 0x00E9;  // e acute
}

std::string ToUtf8(const FriBidiChar* chars, int count) {
  // A character takes at most four bytes in UTF-8, and fribidi ends the string with a zero byte,
  // hence the one extra. The returned length leaves that byte out, so the resize drops it.
  std::string out(static_cast<size_t>(count) * 4 + 1, '\0');
  int n = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, chars, count, out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

// Gives at least one line, and keeps empty ones: "a" followed by a newline yields "a" and "", so a
// trailing newline still takes up height.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The slash-joined names down to the object, for a text without a key.
std::string ObjectName(const engine::GameObject& object) {
  std::string path = object.name();
  for (auto* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

}  // namespace

// Runs come back in the order they stand on screen from left to right. An empty line, or one that
// decodes to nothing, has no runs, and callers must supply a height for it themselves.
std::vector<TextRun> VisualRuns(const std::string& line) {
  std::vector<TextRun> runs;
  if (line.empty()) return runs;
  // Decoding never yields more characters than there are bytes, so the byte count is enough room.
  std::vector<FriBidiChar> chars(line.size() + 1);
  int n = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, line.data(), static_cast<FriBidiStrIndex>(line.size()),
                                     chars.data());
  if (n <= 0) return runs;
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n);
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;  // the first strong letter decides
  // The call returns the highest level plus one, so zero means failure; the line is then kept
  // whole as one left-to-right run rather than lost.
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data())) {
    runs.push_back({line, Script::Latin, false});
    return runs;
  }

  // Script per character. A neutral (space, digit, punctuation) goes with
  // the nearest letter of its own direction, before it first, so a space
  // between two scripts stays with the word on its side and forms no run.
  std::vector<int> nextStrong(n + 1, -1);
  // Filled from the end: each slot holds the index of the nearest letter at or after it, or -1.
  // The extra slot at n ends the chain.
  for (int i = n - 1; i >= 0; --i) nextStrong[i] = StrongScript(chars[i]) ? i : nextStrong[i + 1];
  std::vector<Script> scripts(n, Script::Latin);
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    if (auto s = StrongScript(chars[i])) {
      scripts[i] = *s;
      previous = i;
      continue;
    }
    int next = nextStrong[i];
    // Example: in a left-to-right line of a Latin word, an Arabic word and a Latin word, the
    // second space has level 0 and the Arabic before it level 1, so the space joins the Latin word
    // after it. With no neighbour of its own level it takes the previous letter, or else the next.
    int pick = previous >= 0 && levels[previous] == levels[i] ? previous
               : next >= 0 && levels[next] == levels[i]       ? next
               : previous >= 0                                 ? previous
                                                               : next;
    if (pick >= 0) scripts[i] = *StrongScript(chars[pick]);
  }

  struct Span {
    int begin, end;
    FriBidiLevel level;
    Script script;
  };
  std::vector<Span> spans;
  for (int i = 0; i < n; ++i) {
    // A span ends where either the level or the script changes, because a font is set to one
    // direction and one script at a time.
    if (!spans.empty() && spans.back().level == levels[i] && spans.back().script == scripts[i]) spans.back().end = i + 1;
    else spans.push_back({i, i + 1, levels[i], scripts[i]});
  }
  // Rule L2 of the bidirectional algorithm over whole runs: from the highest
  // level down to the lowest odd one, reverse every stretch at that level or above.
  int highest = 0, lowestOdd = 1000;
  for (auto& s : spans) {
    highest = std::max(highest, static_cast<int>(s.level));
    if (s.level % 2) lowestOdd = std::min(lowestOdd, static_cast<int>(s.level));
  }
  // Without an odd level lowestOdd stays at 1000 and nothing moves. For a Latin word inside Arabic
  // the levels are 1, 2, 1: level 2 reverses the middle span alone, level 1 reverses all three, so
  // the last Arabic part ends up leftmost and the Latin stays in the middle.
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < spans.size();) {
      if (spans[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < spans.size() && spans[j].level >= level) ++j;
      std::reverse(spans.begin() + static_cast<long>(i), spans.begin() + static_cast<long>(j));
      i = j;
    }
  }
  // An odd level means right to left. Only the order of the runs was changed; the characters
  // inside each one stay in reading order, and the font's direction lays them out.
  for (auto& s : spans) runs.push_back({ToUtf8(chars.data() + s.begin, s.end - s.begin), s.script, s.level % 2 == 1});
  return runs;
}

// Asks fontconfig for the nearest sans-serif font for the script and weight. The path stays empty
// when there is no match, which Font takes as its sign of failure.
FontFile FindFont(Script script, bool bold) {
  FontFile out;
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern) return out;
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(ScriptLang(script)));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcCharSet* charset = FcCharSetCreate();
  FcCharSetAddChar(charset, SampleChar(script));
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  // Both substitutions must come after the wanted properties are added and before the match, as
  // FcFontMatch expects a completed pattern.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    int index = 0;
    // The string belongs to the match, so it is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out.path = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  return out;
}

// Closing fonts needs SDL_ttf still running, so a shaper has to go before TTF_Quit.
TextShaper::~TextShaper() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

// Looks up in two steps: the file by script and weight, then the open font by file, face and size,
// so scripts that resolve to the same file share one font. Failures are remembered as well, an
// empty path or a null font, and are logged only the first time. The shaper owns the font
// returned.
TTF_Font* TextShaper::Font(Script script, bool bold, int pixelSize) {
  auto fileKey = std::make_pair(script, bold);
  auto f = files_.find(fileKey);
  if (f == files_.end()) {
    f = files_.emplace(fileKey, FindFont(script, bold)).first;
    if (f->second.path.empty()) engine::Log::Error(std::string("No font found for script ") + ScriptTag(script));
  }
  if (f->second.path.empty()) return nullptr;
  auto key = std::make_tuple(f->second.path, f->second.index, pixelSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFontIndex(f->second.path.c_str(), pixelSize, f->second.index);
  if (!font) engine::Log::Error("Could not open font " + f->second.path + ": " + TTF_GetError());
  fonts_[key] = font;
  return font;
}

// Direction and script are settings of the font, and fonts are shared between runs, so this must
// be called anew before each run is measured or drawn. A run whose own font is missing uses the
// Latin one but keeps its own script and direction.
TTF_Font* TextShaper::RunFont(const TextRun& run, bool bold, int pixelSize) {
  TTF_Font* font = Font(run.script, bold, pixelSize);
  if (!font) font = Font(Script::Latin, bold, pixelSize);
  if (!font) return nullptr;
  TTF_SetFontDirection(font, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(font, ScriptTag(run.script));
  return font;
}

engine::Vec2 TextShaper::MeasureLine(std::string_view line, int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 1, 1000);
  int width = 0, ascent = 0, descent = 0;
  for (const TextRun& run : VisualRuns(std::string(line))) {
    TTF_Font* font = RunFont(run, bold, pixelSize);
    if (!font) continue;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, run.utf8.c_str(), &w, &h);
    width += w;
    ascent = std::max(ascent, TTF_FontAscent(font));
    descent = std::max(descent, -TTF_FontDescent(font));
  }
  if (ascent + descent == 0)
    if (TTF_Font* font = Font(Script::Latin, bold, pixelSize)) {
      // An empty line is as high as a line of Latin text.
      ascent = TTF_FontAscent(font);
      descent = -TTF_FontDescent(font);
    }
  return {static_cast<float>(width), static_cast<float>(std::max(1, ascent + descent))};
}

// Draws the line in white on a transparent surface, leaving the tint to whoever draws it. The
// caller owns the surface and frees it; null means it could not be made.
SDL_Surface* TextShaper::RenderLine(const std::string& line, int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 1, 1000);
  struct Piece {
    SDL_Surface* surface;
    int width, ascent;
  };
  std::vector<Piece> pieces;
  int width = 0, ascent = 0, descent = 0;
  for (const TextRun& run : VisualRuns(line)) {
    TTF_Font* font = RunFont(run, bold, pixelSize);
    if (!font) continue;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, run.utf8.c_str(), &w, &h);
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.utf8.c_str(), SDL_Color{255, 255, 255, 255});
    int a = TTF_FontAscent(font);
    // Placed by its measured advance, so the line is as wide as MeasureLine says.
    pieces.push_back({s, w, a});
    width += w;
    ascent = std::max(ascent, a);
    descent = std::max(descent, -TTF_FontDescent(font));
  }
  // The same fallback as in MeasureLine, so an empty line takes up its height when TextCache
  // stacks the lines.
  if (ascent + descent == 0)
    if (TTF_Font* font = Font(Script::Latin, bold, pixelSize)) {
      ascent = TTF_FontAscent(font);
      descent = -TTF_FontDescent(font);
    }
  int height = std::max(1, ascent + descent);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out) SDL_FillRect(out, nullptr, 0);
  int x = 0;
  for (auto& p : pieces) {
    if (p.surface && out) {
      // Runs sit side by side on one baseline; copy their coverage as is.
      SDL_SetSurfaceBlendMode(p.surface, SDL_BLENDMODE_NONE);
      // Lowers a run with a smaller ascent onto the common baseline: with 20 for the line and 16
      // for the run it starts 4 pixels down.
      SDL_Rect dst{x, ascent - p.ascent, p.surface->w, p.surface->h};
      SDL_BlitSurface(p.surface, nullptr, out, &dst);
    }
    if (p.surface) SDL_FreeSurface(p.surface);
    // A run that could not be rendered still takes up its width, so the runs after it stay where
    // they were measured.
    x += p.width;
  }
  return out;
}

// The key holds every property that goes into the request. One added to the request must be added
// to the key too, or texts that differ in it would share a layout.
const TextLayouter::Entry& TextLayouter::Find(const engine::Text& text, int maxPx, int minPx, int boxW, int boxH) {
  Key key{text.text, text.bold, text.wrap, maxPx, minPx, boxW, boxH};
  auto it = layouts_.find(key);
  if (it == layouts_.end()) {
    engine::TextLayoutRequest request;
    request.text = text.text;
    request.pixelSize = maxPx;
    request.minPixelSize = minPx;
    request.bold = text.bold;
    request.wrap = text.wrap;
    request.box = {static_cast<float>(boxW), static_cast<float>(boxH)};
    engine::TextLayout layout = engine::LayOutText(request, measure_);
    std::string joined = layout.Joined();
    it = layouts_.emplace(std::move(key), Entry{std::move(layout), std::move(joined), 0}).first;
  }
  it->second.lastUsed = frame_;
  return it->second;
}

// Gives an empty result for an item that is not a text, has no characters, or rounds to less than
// one pixel in size. The pointers in the result lead into the cached entry and last only until
// EndFrame drops it.
PlacedText TextLayouter::Place(const engine::DrawItem& item, float scale, engine::Vec2 origin) {
  PlacedText out;
  auto* text = static_cast<const engine::Text*>(item.graphic);
  if (item.kind != engine::DrawKind::Text || !text || text->text.empty()) return out;
  const int maxPx = static_cast<int>(std::lround(item.fontPoints * scale));
  if (maxPx < 1) return out;
  int minPx = 0;
  // The smallest size shrinks along with the drawn one: for a font size of 40 with minimum 20,
  // drawn at 30 points and scale 2, the range is 60 down to 30 pixels.
  if (text->minFontSize > 0 && text->fontSize > 0)
    minPx = std::max(1, static_cast<int>(std::lround(item.fontPoints * text->minFontSize / text->fontSize * scale)));
  // The box as the text sees it, before a flip or an uneven scale narrows it.
  const float sx = std::abs(item.textScaleX);
  const engine::ScreenRect dst{origin.x + item.rect.x * scale, origin.y + item.rect.y * scale, item.rect.w * scale,
                               item.rect.h * scale};
  // A box 200 wide at scale 1.5 with a text scale of 0.5 is laid out as 600 wide, and the result
  // is narrowed again below. The 0.01 keeps a width like 99.999 from rounding down to 99. An item
  // without width passes 0, while a real width squeezed below one pixel draws nothing.
  const int boxW = item.rect.w > 0 && sx > 0 ? static_cast<int>(std::floor(dst.w / sx + 0.01f)) : 0;
  const int boxH = static_cast<int>(std::floor(dst.h + 0.01f));
  if (item.rect.w > 0 && boxW < 1) return out;  // squeezed to nothing
  const Entry& entry = Find(*text, maxPx, minPx, boxW, boxH);
  const engine::TextLayout& layout = entry.layout;
  // The report may add another layout to the cache while this one is still referenced, so the
  // container must not move its entries when it grows.
  if (layout.truncated && item.rect.w > 0 && text->gameObject() && text->world().application().isDevelopmentBuild())
    ReportIfTooLong(item, *text);
  out.layout = &layout;
  out.lines = &entry.joined;
  const float w = layout.size.x * sx, h = layout.size.y;
  // With a text wider than its box the difference is negative, so a centred text sticks out
  // equally on both sides. Vertically it is centred whatever the alignment.
  const float x = text->alignment == engine::TextAlign::Left    ? dst.x
                  : text->alignment == engine::TextAlign::Right ? dst.x + dst.w - w
                                                                : dst.x + (dst.w - w) / 2;
  out.rect = {x, dst.y + (dst.h - h) / 2, w, h};
  return out;
}

// Lays the text out a second time at its nominal size and warns only if it is cut there too, once
// per name. The object must exist when the text has no key; Place checks that before calling.
void TextLayouter::ReportIfTooLong(const engine::DrawItem& item, const engine::Text& text) {
  const std::string name = text.key.empty() ? ObjectName(*text.gameObject()) : text.key;
  if (reported_.count(name) || text.fontSize <= 0 || item.fontPoints <= 0) return;
  // Judged at the size it was made for, one pixel to the point: a panel
  // popping in squeezes its texts for a few frames, which is no fault.
  const float k = item.fontPoints / text.fontSize;
  const float sx = std::abs(item.textScaleX) > 0 ? std::abs(item.textScaleX) : 1;
  const int maxPx = std::max(1, static_cast<int>(std::lround(text.fontSize)));
  const int minPx = text.minFontSize > 0 ? std::max(1, static_cast<int>(std::lround(text.minFontSize))) : 0;
  // Undoes the scaling of the item: drawn at 20 points for a font size of 40, k is 0.5 and a box
  // 150 wide counts as 300.
  const int boxW = std::max(1, static_cast<int>(std::floor(item.rect.w / k / sx + 0.01f)));
  const int boxH = static_cast<int>(std::floor(item.rect.h / k + 0.01f));
  if (!Find(text, maxPx, minPx, boxW, boxH).layout.truncated) return;
  reported_.insert(name);
  engine::Log::Warning("Text does not fit its box: " + name);
}

// A layout used in the frame just ended has age 1 here, so with a limit of 120 it survives 120
// calls without use and goes at the next.
void TextLayouter::EndFrame() {
  ++frame_;
  for (auto it = layouts_.begin(); it != layouts_.end();)
    it = frame_ - it->second.lastUsed > kKeepFrames ? layouts_.erase(it) : std::next(it);
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}

// Destroying textures needs their renderer alive, so the cache has to go before it.
TextCache::~TextCache() {
  for (auto& [key, e] : entries_) Release(e);
}

void TextCache::Release(Entry& e) {
  if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
  if (e.rendered) SDL_FreeSurface(e.rendered);
  e.tex.texture = nullptr;
  e.rendered = nullptr;
}

// Renders on a miss and touches no renderer, which lets Prepare run before one is attached. A text
// that could not be rendered is stored as an empty entry and not tried again while that entry
// lives.
TextCache::Entry& TextCache::Find(const std::string& text, int pixelSize, bool bold, engine::TextAlign align) {
  Key key{text, pixelSize, bold, static_cast<int>(align)};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second;
  }
  ++renders_;
  Entry entry;
  entry.lastUsed = frame_;
  std::vector<SDL_Surface*> lines;
  int width = 0, height = 0;
  for (const std::string& line : SplitLines(text)) {
    SDL_Surface* s = shaper_.RenderLine(line, pixelSize, bold);
    if (!s) continue;
    width = std::max(width, s->w);
    height += s->h;
    lines.push_back(s);
  }
  if (width > 0 && height > 0) {
    SDL_Surface* all = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (all) {
      SDL_FillRect(all, nullptr, 0);
      int y = 0;
      for (SDL_Surface* s : lines) {
        int x = align == engine::TextAlign::Left ? 0 : align == engine::TextAlign::Right ? width - s->w : (width - s->w) / 2;
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_Rect dst{x, y, s->w, s->h};
        SDL_BlitSurface(s, nullptr, all, &dst);
        y += s->h;
      }
      entry.rendered = all;
    }
  }
  for (SDL_Surface* s : lines) SDL_FreeSurface(s);
  return entries_.emplace(std::move(key), entry).first->second;
}

// The size is clamped just as in Get; otherwise the two keys would differ and Get would render the
// text again.
void TextCache::Prepare(const std::string& text, int pixelSize, bool bold, engine::TextAlign align) {
  Find(text, std::clamp(pixelSize, 1, 1000), bold, align);
}

// The first call with a renderer uploads the surface and frees it, so later calls only look up the
// texture. Without a renderer the surface is kept for a later call and the texture returned is
// null. The reference lasts until EndFrame drops the entry.
const TextTexture& TextCache::Get(const std::string& text, int pixelSize, bool bold, engine::TextAlign align) {
  Entry& entry = Find(text, std::clamp(pixelSize, 1, 1000), bold, align);
  if (entry.rendered && renderer_) {
    entry.tex.texture = SDL_CreateTextureFromSurface(renderer_, entry.rendered);
    if (entry.tex.texture) {
      SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
      entry.tex.w = entry.rendered->w;
      entry.tex.h = entry.rendered->h;
    }
    SDL_FreeSurface(entry.rendered);
    entry.rendered = nullptr;
  }
  return entry.tex;
}

// Ages the layouts along with the pictures, so the caller needs just this one call per frame. Each
// entry is released before it is erased, since it holds plain SDL pointers.
void TextCache::EndFrame() {
  layouter_.EndFrame();
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      Release(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace app
