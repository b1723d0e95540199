/*
 * Binds SDL2_mixer's functions at run time into a table of pointers, so the program still runs,
 * silently, where the library cannot be loaded.
 */
#include "app/sdl2_mixer_library.h"

#include <mutex>
#include <string>

#include "engine/log.h"
#include "engine/shared_library.h"

namespace app {
namespace {

bool Load(MixerLibrary& m) {
  engine::SharedLibrary library("libSDL2_mixer-2.0.so.0");
  if (!library.loaded()) {
    engine::Log::Info("No sound library, playing silently: " + library.error());
    return false;
  }
  // The chain stops at the first name that fails to bind, which leaves the table partly filled;
  // Mixer then returns null instead of the table.
  const bool bound =
      library.Bind("Mix_Init", m.Init) && library.Bind("Mix_Quit", m.Quit) &&
      library.Bind("Mix_OpenAudio", m.OpenAudio) && library.Bind("Mix_CloseAudio", m.CloseAudio) &&
      library.Bind("Mix_AllocateChannels", m.AllocateChannels) && library.Bind("Mix_LoadWAV", m.LoadWAV) &&
      library.Bind("Mix_FreeChunk", m.FreeChunk) && library.Bind("Mix_PlayChannel", m.PlayChannel) &&
      library.Bind("Mix_HaltChannel", m.HaltChannel) && library.Bind("Mix_Volume", m.Volume) &&
      library.Bind("Mix_Playing", m.Playing) && library.Bind("Mix_GetChunk", m.GetChunk) &&
      library.Bind("Mix_Pause", m.Pause) && library.Bind("Mix_Resume", m.Resume);
  if (!bound) engine::Log::Info("Sound library lacks " + library.error() + "; playing silently");
  return bound;
}

}  // namespace

const MixerLibrary* Mixer() {
  static MixerLibrary library;
  static bool loaded = false;
  static std::once_flag once;
  // Loading is tried once, even if several threads ask together, and a failure is remembered, so
  // later calls return null without another try or log line.
  std::call_once(once, [] { loaded = Load(library); });
  return loaded ? &library : nullptr;
}

}  // namespace app
