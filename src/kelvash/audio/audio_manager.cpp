#include "kelvash/audio/audio_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/errors.h"
#include "engine/prefs.h"

namespace kelvash::audio {

namespace {
// ln 90 in single precision: 89 * 1 + 1 = 90 must land exactly on 0 dB.
constexpr float kLn90 = 4.4998097f;
constexpr float kFullVolume = 1.0f;

// A volume that is not a number at all (a slider's 0/0) counts as silence,
// and an infinite one as either end, so neither reaches the mixer or the store.
float AsNumber(float volume) {
  if (std::isnan(volume)) return 0.0f;
  if (std::isinf(volume)) return volume > 0 ? kFullVolume : 0.0f;
  return volume;
}
}  // namespace

void AudioManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  if (!mixer) throw engine::MissingReferenceError("Mixer is missing !");

  for (auto& sound : sounds) {
    auto groups = mixer->FindMatchingGroups(sound.isSfx ? kSfxKey : kMusicKey);
    auto mixerRef = mixer;
    auto* source = gameObject()->AddComponent<engine::AudioSource>([&](engine::AudioSource& s) {
      s.outputAudioMixerGroup = groups.empty() ? nullptr : groups.front();
      s.mixer = mixerRef;
      s.clip = sound.clip;
    });
    sound.source = source->RefTo<engine::AudioSource>();
  }
}

void AudioManager::Start() {
  SetParameter(kMusicKey, ClampedDb(GetMusicVolume()));
  SetParameter(kSfxKey, ClampedDb(GetSfxVolume()));
}

void AudioManager::Play(const std::string& name) {
  if (auto* audio = Instance()) audio->PlaySound(name);
}

void AudioManager::PlaySound(const std::string& name) {
  // A sound that cannot play is never the caller's problem.
  try {
    auto it = std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == name; });
    if (it == sounds.end()) return;
    if (auto* source = it->source.get()) source->Play();
  } catch (...) {
  }
}

void AudioManager::ChangeVolume(float sfx, float music) {
  sfx = AsNumber(sfx);
  music = AsNumber(music);
  SetParameter(kSfxKey, ClampedDb(sfx));
  SetParameter(kMusicKey, ClampedDb(music));
  auto& prefs = engine::Prefs::Shared();
  prefs.SetFloat(kSfxKey, sfx);
  prefs.SetFloat(kMusicKey, music);
}

void AudioManager::InverseVolume() {
  float music = GetMusicVolume() == kFullVolume ? 0.0f : kFullVolume;
  float sfx = GetSfxVolume() == kFullVolume ? 0.0f : kFullVolume;
  SetParameter(kSfxKey, LogarithmicDbTransform(sfx));
  SetParameter(kMusicKey, LogarithmicDbTransform(music));
  auto& prefs = engine::Prefs::Shared();
  prefs.SetFloat(kSfxKey, sfx);
  prefs.SetFloat(kMusicKey, music);
}

float AudioManager::GetMusicVolume() const { return engine::Prefs::Shared().GetFloat(kMusicKey, kFullVolume); }

float AudioManager::GetSfxVolume() const { return engine::Prefs::Shared().GetFloat(kSfxKey, kFullVolume); }

float AudioManager::LogarithmicDbTransform(float volume) {
  // Step by step in float, so the figures match the game's other builds bit for bit.
  float v = volume * 89.0f;
  v = v + 1.0f;
  v = std::log(v);
  v = v / kLn90;
  v = v * 80.0f;
  v = v + -80.0f;
  return v;
}

float AudioManager::ClampedDb(float volume) {
  return LogarithmicDbTransform(std::clamp(AsNumber(volume), 0.0f, kFullVolume));
}

void AudioManager::SetParameter(const char* parameter, float db) {
  if (mixer) mixer->SetFloat(parameter, db);
}

}  // namespace kelvash::audio
