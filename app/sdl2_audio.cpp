#include "app/sdl2_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/world.h"

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace app {
namespace {

#ifdef __linux__
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own lines when there is no sound card; we say it once
// ourselves. Reached through the loaded library so nothing more is linked.
void SilenceAlsaErrors() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
}
#else
void SilenceAlsaErrors() {}
#endif

}  // namespace

SdlAudioBackend::SdlAudioBackend() = default;

SdlAudioBackend::~SdlAudioBackend() {
  Mix_HaltChannel(-1);
  for (auto& [address, chunk] : chunks_)
    if (chunk) Mix_FreeChunk(chunk);
}

void SdlAudioBackend::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

Mix_Chunk* SdlAudioBackend::Chunk(const std::string& address) {
  auto it = chunks_.find(address);
  if (it != chunks_.end()) return it->second;
  std::string path = engine::World::Current().assets().Resolve(address).string();
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) engine::Log::Error("Could not load sound " + address + ": " + Mix_GetError());
  chunks_[address] = chunk;
  return chunk;
}

float SdlAudioBackend::VolumeOf(const engine::AudioSource& source) {
  float gain = std::clamp(source.volume, 0.0f, 1.0f);
  if (source.mixer && source.outputAudioMixerGroup)
    gain *= engine::DecibelsToGain(source.mixer->GroupAttenuation(*source.outputAudioMixerGroup));
  return std::clamp(gain, 0.0f, 1.0f);
}

void SdlAudioBackend::Play(engine::AudioSource& source) {
  if (!source.clip || source.clip->address.empty()) return;
  Mix_Chunk* chunk = Chunk(source.clip->address);
  if (!chunk) return;
  Stop(source);
  // Channels are claimed as needed, so many short sounds can overlap.
  int channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
  if (channel < 0) {
    Mix_AllocateChannels(Mix_AllocateChannels(-1) + 8);
    channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
  }
  if (channel < 0) return;
  Mix_Volume(channel, static_cast<int>(std::lround(VolumeOf(source) * MIX_MAX_VOLUME)));
  if (paused_ && channel >= 0) Mix_Pause(channel);
  // A channel serves one source at a time.
  for (auto it = voices_.begin(); it != voices_.end();)
    it = it->second.channel == channel ? voices_.erase(it) : std::next(it);
  voices_[&source] = {channel, chunk, &source};
}

void SdlAudioBackend::Stop(engine::AudioSource& source) {
  auto it = voices_.find(&source);
  if (it == voices_.end()) return;
  if (Mix_GetChunk(it->second.channel) == it->second.chunk) Mix_HaltChannel(it->second.channel);
  voices_.erase(it);
}

bool SdlAudioBackend::IsPlaying(const engine::AudioSource& source) const {
  auto it = voices_.find(&source);
  return it != voices_.end() && Mix_Playing(it->second.channel) && Mix_GetChunk(it->second.channel) == it->second.chunk;
}

int SdlAudioBackend::ChannelOf(const engine::AudioSource& source) const {
  return IsPlaying(source) ? voices_.at(&source).channel : -1;
}

void SdlAudioBackend::Update() {
  for (auto it = voices_.begin(); it != voices_.end();) {
    const Voice& v = it->second;
    if (!Mix_Playing(v.channel) || Mix_GetChunk(v.channel) != v.chunk) {
      it = voices_.erase(it);
      continue;
    }
    Mix_Volume(v.channel, static_cast<int>(std::lround(VolumeOf(*v.source) * MIX_MAX_VOLUME)));
    ++it;
  }
}

std::shared_ptr<engine::AudioBackend> OpenSdlAudio(SdlAudioBackend** sdl) {
  *sdl = nullptr;
  SilenceAlsaErrors();
  Mix_Init(MIX_INIT_OGG);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    engine::Log::Info(std::string("No sound device, playing silently: ") + SDL_GetError());
    return std::make_shared<engine::NullAudioBackend>();
  }
  Mix_AllocateChannels(32);
  auto backend = std::make_shared<SdlAudioBackend>();
  *sdl = backend.get();
  return backend;
}

void CloseSdlAudio() {
  Mix_CloseAudio();
  Mix_Quit();
}

}  // namespace app
