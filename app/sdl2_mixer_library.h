#pragma once
// SDL2_mixer, reached through the loaded library rather than linked: it
// brings some thirty codec and synthesiser libraries the first frame does not
// need, so the window loads it once it shows (see SdlPlatform::Run).
#include <SDL_mixer.h>

namespace app {

struct MixerLibrary {
  decltype(&Mix_Init) Init;
  decltype(&Mix_Quit) Quit;
  decltype(&Mix_OpenAudio) OpenAudio;
  decltype(&Mix_CloseAudio) CloseAudio;
  decltype(&Mix_AllocateChannels) AllocateChannels;
  decltype(&Mix_LoadWAV) LoadWAV;
  decltype(&Mix_FreeChunk) FreeChunk;
  decltype(&Mix_PlayChannel) PlayChannel;
  decltype(&Mix_HaltChannel) HaltChannel;
  decltype(&Mix_Volume) Volume;
  decltype(&Mix_Playing) Playing;
  decltype(&Mix_GetChunk) GetChunk;
  decltype(&Mix_Pause) Pause;
  decltype(&Mix_Resume) Resume;
};

// The library, loaded on the first call from any thread; null when it is not
// installed or lacks a function (then there is no sound), said once in the log.
const MixerLibrary* Mixer();

}  // namespace app
