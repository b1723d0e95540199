#pragma once
// The sound model: clips, a mixer with groups and exposed parameters, audio
// sources on scene objects. A backend plays it; the null backend only counts.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"

namespace engine {

struct AudioClip {
  std::string name;
  std::string address;  // content path of the sound file
};

struct AudioMixerGroup {
  std::string name;
  std::string path;  // e.g. "Master/sfx"
};

class AudioMixer {
 public:
  std::string name;
  std::vector<std::shared_ptr<AudioMixerGroup>> groups;
  // Names of the parameters the mixer exposes to code.
  std::vector<std::string> exposedParameters;
  // Which group each exposed parameter attenuates (in decibels).
  std::map<std::string, std::shared_ptr<AudioMixerGroup>> parameterGroups;

  // Groups whose path ends with, or whose name equals, `path`, in order.
  std::vector<std::shared_ptr<AudioMixerGroup>> FindMatchingGroups(const std::string& path) const;
  // False when no exposed parameter has that name.
  bool SetFloat(const std::string& parameter, float value);
  std::optional<float> GetFloat(const std::string& parameter) const;
  // The group's attenuation in decibels (0 when no parameter drives it).
  float GroupAttenuation(const AudioMixerGroup& group) const;

 private:
  std::map<std::string, float> values_;
};

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;
  std::shared_ptr<AudioMixer> mixer;  // the mixer owning the output group
  bool loop = false;
  float volume = 1;

  void Play();
  void Stop();
  bool isPlaying() const;
  int playCount() const { return playCount_; }
  void OnDestroy() override;

 private:
  int playCount_ = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void Play(AudioSource& source) = 0;
  virtual void Stop(AudioSource& source) = 0;
  virtual bool IsPlaying(const AudioSource& source) const = 0;
};

// Headless: nothing is heard; plays are counted on the sources.
class NullAudioBackend : public AudioBackend {
 public:
  void Play(AudioSource&) override {}
  void Stop(AudioSource&) override {}
  bool IsPlaying(const AudioSource&) const override { return false; }
};

// Decibels to linear gain: 10^(dB/20).
float DecibelsToGain(float db);

}  // namespace engine
