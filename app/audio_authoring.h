#pragma once
// The sound service as the scene's author sets it up: the sound table from
// content/sounds/sounds.json and a mixer with a "music" and an "sfx" group,
// each attenuated by the exposed parameter of the same name.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"

namespace app {

inline constexpr const char* kSoundTableAddress = "sounds/sounds.json";

// Call inside a scene builder. The manager survives scene changes, so a later
// build finds it and authors nothing. A missing or unreadable sound table is
// logged as an error and leaves the table empty; the game runs silent.
void AuthorAudioManager(engine::World& world);

// The rows of a sound table file ([{"name", "clip", "isSfx"}]); rows that do
// not fit are logged and left out. `error` is set when the file as a whole
// cannot be used.
std::vector<kelvash::audio::Sound> ParseSoundTable(const std::string& json, std::string& error);

// "Master" with "Master/music" and "Master/sfx" beneath it.
std::shared_ptr<engine::AudioMixer> MakeGameMixer();

}  // namespace app
