#pragma once
// The showcase: what the desktop build shows until the game's own screens
// exist. A few tappable tiles that flip and burst, a rotating star, a
// picture, one line each in English, French, Arabic, Japanese and Russian,
// and one button per sound of the game's sound table.
#include "engine/world.h"

namespace app {

inline constexpr const char* kShowcaseSceneName = "Showcase";

// The Arabic line, alone in a band of the 720x1280 screen so a screenshot can
// be checked: its first word (long, every letter joined) must be drawn on the
// right, its second word (short) on the left.
inline constexpr const char* kShowcaseArabicLine = "سنستمتع بها";
inline constexpr int kShowcaseArabicTop = 180;
inline constexpr int kShowcaseArabicHeight = 80;

void BuildShowcase(engine::World& world);

}  // namespace app
