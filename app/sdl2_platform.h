#pragma once
// The desktop platform: SDL2 window, input events, and the render and sound
// backends (app/sdl2_renderer.h, app/sdl2_text.h, app/sdl2_images.h,
// app/sdl2_audio.h), behind engine::Platform; the frames run through
// engine::FrameLoop in its one order.
//
// Implemented:
//  [x] portrait window at the logical size (720x1280 by default), shrunk to
//      fit the desktop, resizable, high-DPI aware; F11 toggles full screen
//  [x] frames on the real clock at the world's Application::targetFrameRate()
//  [x] mouse and touches to the world's engine::Input (taps, pointer over
//      interface, multi-touch), ctrl + wheel as a pinch, Escape and the Android back key
//      as the back key, typed text
//  [x] picture sizes for the layout, so kept-aspect pictures are tapped at
//      the shape they are drawn
//  [x] screenshot mode: a fixed number of frames rendered off screen at the
//      logical size and written as PNG
//  [x] no display: one line on standard error and a non-zero exit
//  [x] no sound device: one info line, then silence (the null backend)
//  [x] quick to the first frame: the first scene is built, and the pictures
//      and texts its first frame shows are made, while the window and its
//      renderer open; the sound library and the icon come after that frame
#include "app/app_options.h"
#include "engine/world.h"

namespace app {

// Opens the window, loads options.scene and runs frames on the real clock
// until the player quits (or options.frames frames), or, with
// options.screenshot set, renders options.frames frames (default 5) and
// writes the PNG. Returns the process exit code; without a display it says
// so in one line and returns non-zero.
int RunSdl(engine::World& world, const AppOptions& options);

}  // namespace app
