#pragma once
// The desktop platform: SDL2 window, renderer, text, images, sound and input.
#include "app/app_options.h"
#include "engine/world.h"

namespace app {

// Opens the window and runs frames on the real clock until the player quits,
// or, with options.screenshot set, renders options.frames frames (default 5)
// and writes the PNG. Returns the process exit code; without a display it says
// so in one line and returns non-zero.
int RunSdl(engine::World& world, const AppOptions& options);

}  // namespace app
