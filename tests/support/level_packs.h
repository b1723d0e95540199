#pragma once
// Small level packs written by tests, in the pack's JSON form.
#include <string>

namespace test {

// `count` one-word levels: level n is the word "L" + n on a 4 x 1 grid, its
// letters as offered, its picture "p" + n + ".svg".
std::string OneWordPack(int count, const std::string& locale = "en");

}  // namespace test
