/*
 * Plays audio sources on mixer channels. Play finds or decodes the clip's chunk, claims a channel
 * and records a voice for the source. Because the mixer reuses finished channels, Stop, IsPlaying
 * and Update trust a voice only while its channel still holds that chunk. OpenSdlAudio returns
 * this backend or a silent one, and PendingAudioBackend queues sources until HandOver. Destroy the
 * backend before CloseSdlAudio, as its destructor still halts channels and frees chunks.
 */
#include "app/sdl2_audio.h"

#include "app/sdl2_mixer_library.h"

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
  // RTLD_NOLOAD yields a handle only if the library is already in the process; the next line loads
  // it otherwise.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
}
#else
void SilenceAlsaErrors() {}
#endif

}  // namespace

SdlAudioBackend::SdlAudioBackend(const MixerLibrary& mix) : mix_(mix) {}

SdlAudioBackend::~SdlAudioBackend() {
  // -1 means every channel. Playback halts before the chunks are freed, since a channel may still
  // be reading one.
  mix_.HaltChannel(-1);
  for (auto& [address, chunk] : chunks_)
    if (chunk) mix_.FreeChunk(chunk);
}

void SdlAudioBackend::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) mix_.Pause(-1);
  else mix_.Resume(-1);
}

Mix_Chunk* SdlAudioBackend::Chunk(const std::string& address) {
  auto it = chunks_.find(address);
  // A failed load is kept as null too, so a missing clip is logged once and not at every play.
  if (it != chunks_.end()) return it->second;
  std::string path = engine::World::Current().assets().Resolve(address).string();
  Mix_Chunk* chunk = mix_.LoadWAV(path.c_str());
  if (!chunk) engine::Log::Error("Could not load sound " + address + ": " + SDL_GetError());
  chunks_[address] = chunk;
  return chunk;
}

float SdlAudioBackend::VolumeOf(const engine::AudioSource& source) {
  float gain = std::clamp(source.volume, 0.0f, 1.0f);
  if (source.mixer && source.outputAudioMixerGroup)
    gain *= engine::DecibelsToGain(source.mixer->GroupAttenuation(*source.outputAudioMixerGroup));
  // The second clamp catches a group gain above 1: volume 1 with gain 2 stays 1.
  return std::clamp(gain, 0.0f, 1.0f);
}

void SdlAudioBackend::Play(engine::AudioSource& source) {
  if (!source.clip || source.clip->address.empty()) return;
  Mix_Chunk* chunk = Chunk(source.clip->address);
  if (!chunk) return;
  // Restarting a source cuts off its earlier sound. This comes after the chunk check, so a clip
  // that cannot load leaves that sound playing.
  Stop(source);
  // Channels are claimed as needed, so many short sounds can overlap.
  int channel = mix_.PlayChannel(-1, chunk, source.loop ? -1 : 0);
  // No free channel: AllocateChannels(-1) only reports the count, so 32 channels become 40 before
  // the second try.
  if (channel < 0) {
    mix_.AllocateChannels(mix_.AllocateChannels(-1) + 8);
    channel = mix_.PlayChannel(-1, chunk, source.loop ? -1 : 0);
  }
  if (channel < 0) return;
  // The mixer's scale runs from 0 to 128, so a volume of 0.25 is set as 32.
  mix_.Volume(channel, static_cast<int>(std::lround(VolumeOf(source) * MIX_MAX_VOLUME)));
  // Pausing all channels earlier does not hold back a sound started later, so it is paused on its
  // own channel.
  if (paused_ && channel >= 0) mix_.Pause(channel);
  // A channel serves one source at a time.
  for (auto it = voices_.begin(); it != voices_.end();)
    it = it->second.channel == channel ? voices_.erase(it) : std::next(it);
  // Without the erasure above, a finished source whose channel was reused for the same chunk would
  // still count as playing.
  voices_[&source] = {channel, chunk, &source};
}

void SdlAudioBackend::Stop(engine::AudioSource& source) {
  auto it = voices_.find(&source);
  if (it == voices_.end()) return;
  if (mix_.GetChunk(it->second.channel) == it->second.chunk) mix_.HaltChannel(it->second.channel);
  voices_.erase(it);
}

bool SdlAudioBackend::IsPlaying(const engine::AudioSource& source) const {
  auto it = voices_.find(&source);
  return it != voices_.end() && mix_.Playing(it->second.channel) && mix_.GetChunk(it->second.channel) == it->second.chunk;
}

int SdlAudioBackend::ChannelOf(const engine::AudioSource& source) const {
  return IsPlaying(source) ? voices_.at(&source).channel : -1;
}

void SdlAudioBackend::Update() {
  for (auto it = voices_.begin(); it != voices_.end();) {
    const Voice& v = it->second;
    if (!mix_.Playing(v.channel) || mix_.GetChunk(v.channel) != v.chunk) {
      it = voices_.erase(it);
      continue;
    }
    // The source is read through its pointer here, so it must be stopped before it is destroyed.
    mix_.Volume(v.channel, static_cast<int>(std::lround(VolumeOf(*v.source) * MIX_MAX_VOLUME)));
    ++it;
  }
}

std::shared_ptr<engine::AudioBackend> OpenSdlAudio(SdlAudioBackend** sdl) {
  *sdl = nullptr;
  const MixerLibrary* mix = Mixer();
  if (!mix) return std::make_shared<engine::NullAudioBackend>();
  SilenceAlsaErrors();
  mix->Init(MIX_INIT_OGG);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    engine::Log::Info(std::string("No sound device, playing silently: ") + SDL_GetError());
    return std::make_shared<engine::NullAudioBackend>();
  }
  mix->AllocateChannels(32);
  auto backend = std::make_shared<SdlAudioBackend>(*mix);
  *sdl = backend.get();
  return backend;
}

void CloseSdlAudio() {
  if (const MixerLibrary* mix = Mixer()) {
    mix->CloseAudio();
    mix->Quit();
  }
}

void PendingAudioBackend::Play(engine::AudioSource& source) {
  // A source started again moves to the end: A, B, A is handed over as B, A.
  std::erase(started_, &source);
  started_.push_back(&source);
}

void PendingAudioBackend::Stop(engine::AudioSource& source) { std::erase(started_, &source); }

bool PendingAudioBackend::IsPlaying(const engine::AudioSource& source) const {
  return std::find(started_.begin(), started_.end(), &source) != started_.end();
}

void PendingAudioBackend::HandOver(engine::AudioBackend& device) {
  std::vector<engine::AudioSource*> started;
  // Swapping first empties the queue, so a second hand-over does not replay these sources.
  started.swap(started_);
  for (engine::AudioSource* source : started) device.Play(*source);
}

}  // namespace app
