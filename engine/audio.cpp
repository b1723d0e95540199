/*
 * Keeps mixer levels in decibels by parameter name and hands a source's play, stop and status
 * calls to its world's audio, without applying the levels to playback itself.
 */
#include "engine/audio.h"

#include <cmath>

#include "engine/world.h"

namespace engine {

std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::FindMatchingGroups(const std::string& path) const {
  std::vector<std::shared_ptr<AudioMixerGroup>> out;
  for (auto& g : groups) {
    const std::string& p = g->path.empty() ? g->name : g->path;
    // The match must start at a folder boundary: "sfx" finds "Master/sfx" but not "Master/uisfx".
    bool tail = p.size() >= path.size() && p.compare(p.size() - path.size(), path.size(), path) == 0 &&
                (p.size() == path.size() || p[p.size() - path.size() - 1] == '/');
    if (tail || g->name == path) out.push_back(g);
  }
  return out;
}

bool AudioMixer::SetFloat(const std::string& parameter, float value) {
  for (auto& p : exposedParameters)
    if (p == parameter) {
      values_[parameter] = value;
      return true;
    }
  return false;
}

std::optional<float> AudioMixer::GetFloat(const std::string& parameter) const {
  auto it = values_.find(parameter);
  if (it == values_.end()) {
    // An exposed parameter that was never set reads as 0 dB; an unknown name gives nullopt.
    for (auto& p : exposedParameters)
      if (p == parameter) return 0.0f;
    return std::nullopt;
  }
  return it->second;
}

float AudioMixer::GroupAttenuation(const AudioMixerGroup& group) const {
  // Groups match by address, not name; if several parameters drive one, the first in name order
  // wins.
  for (auto& [param, g] : parameterGroups)
    if (g.get() == &group) return GetFloat(param).value_or(0.0f);
  return 0.0f;
}

void AudioSource::Play() {
  // Counted before the check, so a play without a scene object still counts.
  ++playCount_;
  if (gameObject()) world().audio().Play(*this);
}

void AudioSource::Stop() {
  if (gameObject()) world().audio().Stop(*this);
}

bool AudioSource::isPlaying() const { return gameObject() && world().audio().IsPlaying(*this); }

void AudioSource::OnDestroy() { Stop(); }

// 0 dB gives 1, -20 dB gives 0.1.
float DecibelsToGain(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace engine
