// Texts laid out in their boxes with the installed fonts and the shaping
// that draws them: where lines break, the size chosen, the ellipsis.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/sdl2_renderer.h"
#include "app/sdl2_text.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/text_layout.h"
#include "engine/world.h"
#include "support/software_screen.h"

namespace {

using engine::kEllipsis;

class TextLayoutTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TTF_Init(), 0); }
  void TearDown() override {
    shaper.reset();
    TTF_Quit();
  }
  std::unique_ptr<app::TextShaper> shaper = std::make_unique<app::TextShaper>();
};

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
bool StartsWith(const std::string& s, std::string_view start) { return s.rfind(start, 0) == 0; }

std::string Join(const std::vector<std::string>& lines, const std::string& by) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? by : "") + lines[i];
  return out;
}

struct Case {
  const char* name;
  const char* text;
  bool wrap;
  int maxPx, minPx;
  float w, h;
  // What must come out.
  size_t minLines, maxLines;
  int pixelSize;        // 0: anything from minPx to maxPx, the largest that fits
  bool truncated;
  const char* joinedBy;  // the lines joined by this give the text back; null: not checked
};

TEST_F(TextLayoutTable, LinesBreakWhereTheRulesAllowAndTheSizeShrinksUntilTheTextFits) {
  const Case cases[] = {
      {"latin wraps between words", "Tap Play to solve your first picture crossword!", true, 36, 36, 320, 400, 3, 5, 36,
       false, " "},
      {"latin no longer than its box keeps one line", "Play", true, 36, 20, 400, 100, 1, 1, 36, false, ""},
      // A box lower than a line at the largest size: the line shrinks to its height.
      {"best fit to the box's height", "Play", false, 36, 20, 400, 32, 1, 1, 0, false, ""},
      {"a line feed always breaks", "Level\ncleared", true, 36, 36, 600, 200, 2, 2, 36, false, "\n"},
      // No blanks: between the characters, never before 。, 、, ー or a small kana.
      {"japanese wraps between characters", "毎日のごほうびを受け取って、コインをたくさん集めましょう。", true, 36, 36,
       300, 600, 3, 7, 36, false, ""},
      // Eight characters a line would put ェ first on the second: チ goes along.
      {"japanese keeps a small kana with the one before", "毎日ボーナスをチェックしよう。", true, 36, 36, 300, 600, 2, 3,
       36, false, ""},
      {"arabic wraps between words", "اضغط على زر اللعب لحل أول لغز من الكلمات المتقاطعة", true, 36, 36, 300, 600, 2,
       6, 36, false, " "},
      // Shrinks to fit the width on one line rather than wrapping it.
      {"best fit on one line", "Paramètres", false, 36, 16, 150, 60, 1, 1, 0, false, ""},
      {"best fit of a paragraph", "Vous avez terminé tous les niveaux de ce pack. De nouveaux niveaux arrivent bientôt !",
       true, 36, 18, 600, 130, 2, 4, 0, false, " "},
      // Even at its smallest size a word too long for the box is cut between its letters.
      {"a word longer than the box", "Donaudampfschifffahrtsgesellschaft", true, 36, 24, 200, 400, 2, 4, 24, false,
       ""},
      {"smallest size and an ellipsis",
       "A very long message that cannot possibly fit into such a small box even at the smallest size", true, 36, 20,
       200, 60, 1, 2, 20, true, nullptr},
      {"one line too long at its smallest size", "Invite your friends and earn coins", false, 36, 24, 200, 60, 1, 1, 24,
       true, nullptr},
      {"arabic too long ends with an ellipsis", "اضغط على زر اللعب لحل أول لغز من الكلمات المتقاطعة", false, 36, 30,
       200, 60, 1, 1, 30, true, nullptr},
      {"empty", "", true, 36, 20, 300, 100, 0, 0, 36, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::TextLayoutRequest r;
    r.text = c.text;
    r.wrap = c.wrap;
    r.pixelSize = c.maxPx;
    r.minPixelSize = c.minPx;
    r.box = {c.w, c.h};
    const engine::TextLayout l = engine::LayOutText(r, *shaper);
    EXPECT_GE(l.lines.size(), c.minLines);
    EXPECT_LE(l.lines.size(), c.maxLines);
    EXPECT_EQ(l.truncated, c.truncated);
    if (c.pixelSize) {
      EXPECT_EQ(l.pixelSize, c.pixelSize);
    }
    EXPECT_GE(l.pixelSize, c.minPx);
    EXPECT_LE(l.pixelSize, c.maxPx);
    if (c.joinedBy) {
      EXPECT_EQ(Join(l.lines, c.joinedBy), c.text);
    }
    // Every line inside the box, the block too (one line may be taller than a short box).
    float height = 0;
    for (const auto& line : l.lines) {
      const engine::Vec2 size = shaper->MeasureLine(line, l.pixelSize, false);
      EXPECT_LE(size.x, c.w) << line;
      height += size.y;
      for (const char* never : {"。", "、", "ー", "ょ", "ッ", "ェ"}) {
        EXPECT_FALSE(StartsWith(line, never)) << line;
      }
      EXPECT_FALSE(StartsWith(line, " ") || EndsWith(line, " ")) << "blanks at a break are dropped: " << line;
    }
    EXPECT_FLOAT_EQ(l.size.y, height);
    if (l.pixelSize > c.minPx || l.lines.size() > 1) {
      EXPECT_LE(l.size.y, c.h);
    }
    EXPECT_LE(l.size.x, c.w);
    if (c.truncated) {
      ASSERT_FALSE(l.lines.empty());
      EXPECT_TRUE(EndsWith(l.lines.back(), kEllipsis)) << l.lines.back();
    }
    // The largest size that fits: one pixel more does not.
    if (!c.pixelSize && l.pixelSize < c.maxPx) {
      r.pixelSize = r.minPixelSize = l.pixelSize + 1;
      const auto larger = engine::LayOutText(r, *shaper);
      EXPECT_TRUE(larger.truncated || larger.size.y > c.h) << "a larger size fits: " << l.pixelSize + 1;
    }
  }
}

TEST_F(TextLayoutTable, WrappedArabicLinesKeepTheirWordsAndReadRightToLeft) {
  engine::TextLayoutRequest r;
  r.text = "اضغط على زر اللعب لحل أول لغز";
  r.wrap = true;
  r.pixelSize = 36;
  r.box = {260, 400};
  const auto l = engine::LayOutText(r, *shaper);
  ASSERT_GE(l.lines.size(), 2u);
  // The first words (logical order) are on the first line, which is drawn
  // right to left: one right-to-left run per line.
  EXPECT_TRUE(StartsWith(l.lines.front(), "اضغط"));
  for (const auto& line : l.lines) {
    const auto runs = app::VisualRuns(line);
    ASSERT_EQ(runs.size(), 1u) << line;
    EXPECT_TRUE(runs.front().rtl);
  }
}

TEST_F(TextLayoutTable, ALineOpeningWithALatinWordKeepsItsArabicParagraphsDirection) {
  engine::TextLayoutRequest r;
  r.text = "سجل الدخول عبر Facebook الآن";
  r.wrap = true;
  r.pixelSize = 36;
  r.box = {300, 400};
  const auto l = engine::LayOutText(r, *shaper);
  // The line that starts with the Latin name still reads right to left: the
  // name on its right, the Arabic word after it on its left.
  const auto line = std::find_if(l.lines.begin(), l.lines.end(),
                                 [](const std::string& s) { return s.find("Facebook") != std::string::npos; });
  ASSERT_NE(line, l.lines.end());
  ASSERT_NE(line->find("الآن"), std::string::npos) << "the case needs the name and a word after it on one line";
  const auto runs = app::VisualRuns(*line);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_TRUE(runs.front().rtl) << runs.front().utf8;
  EXPECT_EQ(runs.back().script, app::Script::Latin) << runs.back().utf8;
  // Measured with the mark: it takes no room.
  EXPECT_LE(shaper->MeasureLine(*line, 36, false).x, 300);
}

TEST(LineBreaks, OpportunitiesFollowTheUnicodeRules) {
  struct BreakCase {
    const char* name;
    const char* text;
    std::vector<size_t> breaks, mandatory;
  };
  const BreakCase cases[] = {
      {"after blanks", "ab cd  e", {3, 7}, {}},
      {"no break before a closing mark or after an opening one", "a (b) c!", {2, 6}, {}},
      {"after a line feed, mandatory", "ab\ncd", {3}, {3}},
      // Between kanji and kana, never before 。, a small kana or ー (the
      // strict Japanese rule); offsets in bytes of UTF-8.
      {"japanese", "東京ょ。日", {3, 12}, {}},
      {"japanese long vowel", "デイリー", {3, 6}, {}},
      {"arabic between words", "كلمة سهلة", {9}, {}},
      {"empty", "", {}, {}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> mandatory;
    EXPECT_EQ(engine::LineBreakOpportunities(c.text, &mandatory), c.breaks);
    EXPECT_EQ(mandatory, c.mandatory);
  }
}

// Drawn into a software surface: the glyphs stay in the box the layout
// fitted them to, and a text that does not fit is named once, in
// development builds only.
class FittedDrawing : public test::SoftwareScreen<> {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    if (HasFatalFailure()) return;
    world.CreateObject("Main Camera")->AddComponent<engine::Camera>([](engine::Camera& c) {
      c.backgroundColor = {0, 0, 0, 1};
    });
    auto* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* box = world.CreateObject("Notice", canvas);
    box->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {300, 200}; });
    text = box->AddComponent<engine::Text>([](engine::Text& t) {
      t.text = "Every level of this pack is done. New levels are on their way, come back soon!";
      t.fontSize = 48;
      t.minFontSize = 24;
      t.wrap = true;
      t.color = {1, 1, 1, 1};
      t.key = "all_levels_done";
    });
  }
  void Draw() { SoftwareScreen::Draw(world); }
  // Lit pixels inside and outside the rectangle x0..x1, y0..y1.
  std::pair<int, int> Ink(int x0, int y0, int x1, int y1) const {
    int in = 0, out = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (At(x, y).r < 60) continue;
        (x >= x0 && x < x1 && y >= y0 && y < y1 ? in : out)++;
      }
    return {in, out};
  }

  engine::World world;
  engine::Text* text = nullptr;
};

TEST_F(FittedDrawing, AWrappedTextIsDrawnInsideItsBox) {
  Draw();
  // The box is 300x200 in the middle of the screen.
  auto [in, out] = Ink(210, 540, 510, 740);
  EXPECT_GT(in, 2000);
  EXPECT_EQ(out, 0);
  // Where the driver says the glyphs are is where the renderer drew them.
  app::TextShaper shaper;
  app::TextLayouter layouter(shaper);
  for (const auto& item : renderer->lastFrame().items) {
    if (item.kind != engine::DrawKind::Text) continue;
    const app::PlacedText placed = layouter.Place(item, 1);
    ASSERT_NE(placed.layout, nullptr);
    auto [glyphsIn, glyphsOut] = Ink(static_cast<int>(placed.rect.x), static_cast<int>(placed.rect.y),
                                     static_cast<int>(placed.rect.x + placed.rect.w + 1),
                                     static_cast<int>(placed.rect.y + placed.rect.h + 1));
    EXPECT_EQ(glyphsIn, in);
    EXPECT_EQ(glyphsOut, 0);
    EXPECT_GT(placed.layout->lines.size(), 2u);
  }
}

TEST_F(FittedDrawing, ATextSqueezedByAPopInIsNoFault) {
  world.application().SetDevelopment(true);
  engine::LogCapture log;
  // A panel scaling in from almost nothing: its text fits at its own size.
  for (float scale : {0.02f, 0.05f, 0.1f, 0.3f, 0.7f, 1.0f}) {
    text->gameObject()->transform.localScale = {scale, scale, 1};
    Draw();
  }
  EXPECT_TRUE(log.Texts(engine::LogLevel::Warning).empty());
}

TEST_F(FittedDrawing, ATextThatDoesNotFitIsNamedOnceInDevelopmentBuildsOnly) {
  text->text += " And one more sentence that will never find any room in this small box at all.";
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev);
    world.application().SetDevelopment(dev);
    text->text += ".";  // a new layout each time
    engine::LogCapture log;
    for (int i = 0; i < 5; ++i) Draw();
    text->text += ".";
    Draw();
    const auto warnings = log.Texts(engine::LogLevel::Warning);
    if (dev) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings.front(), "Text does not fit its box: all_levels_done");
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
  auto [in, out] = Ink(210, 540, 510, 740);
  EXPECT_GT(in, 2000);
  EXPECT_EQ(out, 0) << "cut to its box with an ellipsis";
}

}  // namespace
