#include "app/sdl2_mixer_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "engine/log.h"

namespace app {
namespace {

template <class F>
bool Bind(void* library, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(library, name));
  if (!fn) engine::Log::Info(std::string("Sound library lacks ") + name + "; playing silently");
  return fn != nullptr;
}

bool Load(MixerLibrary& m) {
  void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    engine::Log::Info(std::string("No sound library, playing silently: ") + (why ? why : "libSDL2_mixer-2.0.so.0"));
    return false;
  }
  // Kept loaded to the end: its threads and atexit handlers may outlive any owner.
  return Bind(library, "Mix_Init", m.Init) && Bind(library, "Mix_Quit", m.Quit) &&
         Bind(library, "Mix_OpenAudio", m.OpenAudio) && Bind(library, "Mix_CloseAudio", m.CloseAudio) &&
         Bind(library, "Mix_AllocateChannels", m.AllocateChannels) && Bind(library, "Mix_LoadWAV", m.LoadWAV) &&
         Bind(library, "Mix_FreeChunk", m.FreeChunk) && Bind(library, "Mix_PlayChannel", m.PlayChannel) &&
         Bind(library, "Mix_HaltChannel", m.HaltChannel) && Bind(library, "Mix_Volume", m.Volume) &&
         Bind(library, "Mix_Playing", m.Playing) && Bind(library, "Mix_GetChunk", m.GetChunk) &&
         Bind(library, "Mix_Pause", m.Pause) && Bind(library, "Mix_Resume", m.Resume);
}

}  // namespace

const MixerLibrary* Mixer() {
  static MixerLibrary library;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = Load(library); });
  return loaded ? &library : nullptr;
}

}  // namespace app
