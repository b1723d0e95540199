/*
 * Starts a small game in the caller's world: it sets the data and content folders, registers a
 * main menu scene whose builder creates the core managers, then loads that scene and runs three
 * frames. The folders are set before the load, so the managers' start-up finds them in place. The
 * save manager comes back as a raw pointer, which gives the caller no ownership.
 */
#include "support/started_game.h"

#include "engine/application.h"
#include "engine/audio.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "support/temp_dir.h"

namespace test {

kelvash::serialization::SaveManager* StartGame(engine::World& world, const std::filesystem::path& data,
                                               std::function<void(engine::World&)> extra) {
  // Static, so one empty folder serves every call and outlasts each world that keeps its path; it
  // goes when the program ends.
  static TempDir noPacks;
  world.application().SetPersistentDataPath(data);
  world.application().SetContentPath(noPacks.path());
  // Captures `extra` by value, because the world keeps this builder beyond the statement that
  // registers it.
  world.RegisterScene("MainMenu", [extra](engine::World& w) {
    w.CreateObject("LocalizationManager")
        ->AddComponent<kelvash::localization::LocalizationManager>([](kelvash::localization::LocalizationManager& m) {
          auto table = [](std::string locale, std::string label) {
            auto t = std::make_shared<kelvash::localization::LocaleTranslation>();
            t->locale = std::move(locale);
            t->translations = {{"level_label", std::move(label)}};
            return t;
          };
          auto en = table("en", "Level #n, yes #n");
          m.localesTranslations = {en, table("fr", "Niveau #n"), table("es", "Nivel #n"), table("pt", "Nível #n"),
                                   table("de", "Level #n"), table("it", "Livello #n"), table("ru", "Уровень #n")};
          // The default is the same object as the first list entry, so a change to one shows in
          // the other.
          m.defaultTrans = en;
        });
    w.CreateObject("GameManager")->AddComponent<GameManager>();
    w.CreateObject("AudioManager")->AddComponent<kelvash::audio::AudioManager>([](kelvash::audio::AudioManager& m) {
      auto mixer = std::make_shared<engine::AudioMixer>();
      mixer->groups = {std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"}),
                       std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"music", "Master/music"})};
      m.mixer = mixer;
      kelvash::audio::Sound unlock;
      unlock.name = "unlock";
      unlock.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"unlock", "sounds/unlock.wav"});
      m.sounds.push_back(unlock);
    });
    w.CreateObject("SaveManager")->AddComponent<kelvash::serialization::SaveManager>(
        [](kelvash::serialization::SaveManager& m) { m.startUp = kelvash::game::StartUpChain(); });
    // An empty function would throw when called, and `extra` is empty by default.
    if (extra) extra(w);
  });
  world.LoadSceneNow("MainMenu");
  world.RunFrames(3);
  return kelvash::serialization::SaveManager::Instance();
}

}  // namespace test
