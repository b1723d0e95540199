#include "app/sdl2_text.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>

#include <algorithm>
#include <optional>

#include "engine/log.h"

namespace app {
namespace {

// Textures unused this many frames are let go.
constexpr std::uint64_t kKeepFrames = 120;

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
  std::string out(static_cast<size_t>(count) * 4 + 1, '\0');
  int n = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, chars, count, out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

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

}  // namespace

std::vector<TextRun> VisualRuns(const std::string& line) {
  std::vector<TextRun> runs;
  if (line.empty()) return runs;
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
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data())) {
    runs.push_back({line, Script::Latin, false});
    return runs;
  }

  // Script per character. A neutral (space, digit, punctuation) goes with
  // the nearest letter of its own direction, before it first, so a space
  // between two scripts stays with the word on its side and forms no run.
  std::vector<int> nextStrong(n + 1, -1);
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
  for (auto& s : spans) runs.push_back({ToUtf8(chars.data() + s.begin, s.end - s.begin), s.script, s.level % 2 == 1});
  return runs;
}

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
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out.path = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  return out;
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}

TextCache::~TextCache() {
  for (auto& [key, e] : entries_)
    if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* TextCache::Font(Script script, bool bold, int pixelSize) {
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

SDL_Surface* TextCache::RenderLine(const std::string& line, int pixelSize, bool bold) {
  struct Piece {
    SDL_Surface* surface;
    int width, ascent;
  };
  std::vector<Piece> pieces;
  int width = 0, ascent = 0, descent = 0;
  for (const TextRun& run : VisualRuns(line)) {
    TTF_Font* font = Font(run.script, bold, pixelSize);
    if (!font) font = Font(Script::Latin, bold, pixelSize);
    if (!font) continue;
    TTF_SetFontDirection(font, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(font, ScriptTag(run.script));
    int w = 0, h = 0;
    TTF_SizeUTF8(font, run.utf8.c_str(), &w, &h);
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.utf8.c_str(), SDL_Color{255, 255, 255, 255});
    int a = TTF_FontAscent(font);
    pieces.push_back({s, s ? s->w : w, a});
    width += pieces.back().width;
    ascent = std::max(ascent, a);
    descent = std::max(descent, -TTF_FontDescent(font));
  }
  int height = std::max(1, ascent + descent);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out) SDL_FillRect(out, nullptr, 0);
  int x = 0;
  for (auto& p : pieces) {
    if (p.surface && out) {
      // Runs sit side by side on one baseline; copy their coverage as is.
      SDL_SetSurfaceBlendMode(p.surface, SDL_BLENDMODE_NONE);
      SDL_Rect dst{x, ascent - p.ascent, p.surface->w, p.surface->h};
      SDL_BlitSurface(p.surface, nullptr, out, &dst);
    }
    if (p.surface) SDL_FreeSurface(p.surface);
    x += p.width;
  }
  return out;
}

const TextTexture& TextCache::Get(const std::string& text, int pixelSize, bool bold, engine::TextAlign align) {
  pixelSize = std::clamp(pixelSize, 1, 1000);
  Key key{text, pixelSize, bold, static_cast<int>(align)};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second.tex;
  }
  ++renders_;
  Entry entry;
  entry.lastUsed = frame_;
  std::vector<SDL_Surface*> lines;
  int width = 0, height = 0;
  for (const std::string& line : SplitLines(text)) {
    SDL_Surface* s = RenderLine(line, pixelSize, bold);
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
      entry.tex.texture = SDL_CreateTextureFromSurface(renderer_, all);
      if (entry.tex.texture) {
        SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
        entry.tex.w = width;
        entry.tex.h = height;
      }
      SDL_FreeSurface(all);
    }
  }
  for (SDL_Surface* s : lines) SDL_FreeSurface(s);
  return entries_.emplace(std::move(key), entry).first->second.tex;
}

void TextCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace app
