#pragma once
// The SDL2 sound backend: plays the engine's audio sources with SDL2_mixer.
//
// Implemented:
//  [x] engine::AudioBackend: play, stop, is-playing per audio source
//  [x] clips by content address (WAV, OGG), decoded once and kept
//  [x] volume = source volume x gain of its mixer group's attenuation in dB,
//      followed every frame so a changed setting is heard at once
//  [x] looping sources
//  [x] pause and resume of everything (a minimised window)
//  [x] no sound device: OpenSdlAudio says so in one info line and gives the
//      null backend instead
#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace app {

struct MixerLibrary;

class SdlAudioBackend : public engine::AudioBackend {
 public:
  explicit SdlAudioBackend(const MixerLibrary& mix);
  ~SdlAudioBackend() override;

  void Play(engine::AudioSource& source) override;
  void Stop(engine::AudioSource& source) override;
  bool IsPlaying(const engine::AudioSource& source) const override;

  // Once a frame: volumes follow the mixers, finished channels are let go.
  void Update();
  // Everything stays silent while paused (the window is minimised), sounds
  // started meanwhile included, and carries on where it was when resumed.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  // The mixer channel a playing source holds, or -1.
  int ChannelOf(const engine::AudioSource& source) const;
  // Linear 0..1 volume a source plays at now.
  static float VolumeOf(const engine::AudioSource& source);

 private:
  Mix_Chunk* Chunk(const std::string& address);

  const MixerLibrary& mix_;
  struct Voice {
    int channel;
    Mix_Chunk* chunk;
    const engine::AudioSource* source;
  };
  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<const engine::AudioSource*, Voice> voices_;
  bool paused_ = false;
};

// Loads the sound library (sdl2_mixer_library.h), starts SDL audio and opens
// the device; on failure logs one info line and returns the null backend. `sdl` is set to
// the SDL backend when there is one, for its per-frame Update.
std::shared_ptr<engine::AudioBackend> OpenSdlAudio(SdlAudioBackend** sdl);
void CloseSdlAudio();

// Stands in for the device until it is opened: what is started meanwhile (the
// menu's music) is remembered, and handed to the device when it opens, so it
// is heard then; what is stopped or destroyed before is forgotten.
class PendingAudioBackend : public engine::AudioBackend {
 public:
  void Play(engine::AudioSource& source) override;
  void Stop(engine::AudioSource& source) override;
  bool IsPlaying(const engine::AudioSource& source) const override;
  // Plays everything still started on `device`, in the order it was started.
  void HandOver(engine::AudioBackend& device);

 private:
  std::vector<engine::AudioSource*> started_;
};

}  // namespace app
