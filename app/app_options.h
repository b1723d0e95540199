#pragma once
// What the command line asked the program to do.
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct AppOptions {
  std::filesystem::path dataDir;
  std::filesystem::path accountsDir;  // local accounts shared by data folders; empty: the default
  std::filesystem::path contentDir;
  bool dev = false;
  bool headless = false;
  int frames = -1;                   // -1: until the player quits
  std::filesystem::path screenshot;  // non-empty: render, write a PNG, exit
  int width = 720;                   // logical portrait size
  int height = 1280;
  bool fullscreen = false;
  std::string scene;                 // first scene; empty: the game's own
  bool drive = false;                // headless: commands on stdin, answers on stdout
  std::string today;                 // with --headless or --dev: the calendar's date, YYYY-MM-DD
  // Seed of every random choice of the run (bought letters, new local
  // account ids, the built-in player); none: drawn from the system.
  std::optional<unsigned> seed;
};

// The content folder beside the program: ../share/kelvash/content.
std::filesystem::path DefaultContentDir(const std::filesystem::path& executable);

}  // namespace app
