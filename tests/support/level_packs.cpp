/*
 * Assembles the pack's JSON by plain text formatting, without escaping, so the locale must hold no
 * quote or backslash.
 */
#include "support/level_packs.h"

#include <fmt/format.h>

namespace test {

std::string OneWordPack(int count, const std::string& locale) {
  std::string levels;
  for (int n = 1; n <= count; ++n) {
    const std::string word = fmt::format("L{}", n);
    // Each level but the first brings its own leading comma; a count of 0 leaves an empty list.
    levels += fmt::format(R"({}{{"level": {}, "image": "p{}.svg", "gridSize": {{"x": 4, "y": 1}},
      "words": [{{"word": "{}", "letters": "{}", "startPosition": {{"x": 0, "y": 0}}, "hint": "h"}}]}})",
                          n == 1 ? "" : ",", n, n, word, word);
  }
  return R"({"locale": ")" + locale + R"(", "levels": [)" + levels + "]}";
}

}  // namespace test
