#pragma once
// The game's one sound service: a table of named sounds, each routed through
// the mixer's "music" or "sfx" group, and the two volumes kept in the
// preference store.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/ref.h"
#include "kelvash/core/singleton.h"

namespace kelvash::audio {

// One row of the sound table.
struct Sound {
  std::string name;
  std::shared_ptr<engine::AudioClip> clip;
  // Made by the manager when it sets up; the author leaves it empty.
  engine::Ref<engine::AudioSource> source;
  bool isSfx = true;
};

class AudioManager : public core::Singleton<AudioManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.audio.AudioManager";

  // Preference keys, also the mixer's exposed parameter names.
  static constexpr const char* kMusicKey = "music";
  static constexpr const char* kSfxKey = "sfx";

  // Authored.
  std::vector<Sound> sounds;
  std::shared_ptr<engine::AudioMixer> mixer;

  void Awake() override;
  void Start() override;

  void PlaySound(const std::string& name);
  // Plays `name` through the manager when there is one (none while the game quits).
  static void Play(const std::string& name);
  void ChangeVolume(float sfx, float music);
  void InverseVolume();
  float GetMusicVolume() const;
  float GetSfxVolume() const;

 protected:
  static float LogarithmicDbTransform(float volume);

 private:
  // The transform of the volume limited to 0..1.
  static float ClampedDb(float volume);
  void SetParameter(const char* parameter, float db);
};

}  // namespace kelvash::audio
