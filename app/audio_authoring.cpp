/*
 * Builds the game's single AudioManager from a JSON sound table and a mixer made in code.
 * AuthorAudioManager drives it: it reads and parses the table, makes the mixer, then hands both to
 * the new component. Parsing is split from reading, so the parser works on plain text and reports
 * through its error string, while the loader does the logging. A table that fails yields an empty
 * list, and the manager is still created.
 */
#include "app/audio_authoring.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/world.h"

namespace app {

namespace {

using kelvash::audio::AudioManager;
using kelvash::audio::Sound;

std::vector<Sound> LoadSoundTable() {
  std::string bytes, error;
  if (!engine::World::Current().assets().ReadBytes(kSoundTableAddress, bytes, error)) {
    engine::Log::Error(std::string("Sound table not loaded: ") + error);
    return {};
  }
  auto sounds = ParseSoundTable(bytes, error);
  // Set only when the whole table is unusable; rows left out have already been logged one by one
  // by the parser.
  if (!error.empty()) engine::Log::Error(std::string("Sound table not loaded: ") + error);
  return sounds;
}

}  // namespace

std::vector<Sound> ParseSoundTable(const std::string& json, std::string& error) {
  error.clear();
  // With exceptions off, malformed text comes back as a discarded value, which must be tested
  // before any other use.
  auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    error = std::string("'") + kSoundTableAddress + "' is not valid JSON";
    return {};
  }
  if (!doc.is_array()) {
    error = std::string("'") + kSoundTableAddress + "' is not a list of sounds";
    return {};
  }
  std::vector<Sound> sounds;
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto& row = doc[i];
    // A row that is not an object gets end iterators here, and the check below stops at is_object
    // before dereferencing them.
    auto name = row.is_object() ? row.find("name") : row.end();
    auto clip = row.is_object() ? row.find("clip") : row.end();
    auto isSfx = row.is_object() ? row.find("isSfx") : row.end();
    bool fits = row.is_object() && name != row.end() && name->is_string() && clip != row.end() &&
                clip->is_string() && (isSfx == row.end() || isSfx->is_boolean());
    // A clip must stay inside the content folder like any other address.
    if (fits && !engine::IsValidAddress(clip->get<std::string>())) fits = false;
    if (!fits) {
      engine::Log::Error("Sound table row " + std::to_string(i) + " left out: it needs a text \"name\", a content "
                         "address \"clip\" and an optional true/false \"isSfx\"");
      continue;
    }
    Sound sound;
    sound.name = name->get<std::string>();
    // Each row gets its own clip object, even when two rows give the same address; repeated names
    // are kept too.
    sound.clip = std::make_shared<engine::AudioClip>();
    sound.clip->address = clip->get<std::string>();
    // The file name without folder or extension: "sounds/click.ogg" gives "click".
    sound.clip->name = std::filesystem::path(sound.clip->address).stem().string();
    // Without the key, the flag keeps the default that Sound gives it.
    if (isSfx != row.end()) sound.isSfx = isSfx->get<bool>();
    sounds.push_back(std::move(sound));
  }
  return sounds;
}

std::shared_ptr<engine::AudioMixer> MakeGameMixer() {
  auto mixer = std::make_shared<engine::AudioMixer>();
  mixer->name = "GameMixer";
  auto master = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"Master", "Master"});
  auto music = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"music", "Master/music"});
  auto sfx = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"});
  mixer->groups = {master, music, sfx};
  mixer->exposedParameters = {AudioManager::kMusicKey, AudioManager::kSfxKey};
  mixer->parameterGroups[AudioManager::kMusicKey] = music;
  mixer->parameterGroups[AudioManager::kSfxKey] = sfx;
  return mixer;
}

void AuthorAudioManager(engine::World& world) {
  // Checked before loading, so a later scene build does not read the table again.
  if (world.FindObjectOfType<AudioManager>(true)) return;
  auto sounds = LoadSoundTable();
  auto mixer = MakeGameMixer();
  world.CreateObject("AudioManager")->AddComponent<AudioManager>([&](AudioManager& m) {
    m.sounds = std::move(sounds);
    m.mixer = mixer;
  });
}

}  // namespace app
