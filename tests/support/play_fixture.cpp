/*
 * Builds a small running game in a temporary folder. SetUp points the world at its own data and
 * content folders and counts the ready signal; StartUp then registers the scene, loads it and
 * steps frames until that count rises. Packs and saves have to be written between the two, since
 * the folders exist only after SetUp and the files are read during StartUp.
 */
#include "support/play_fixture.h"

#include <chrono>
#include <thread>

#include "engine/application.h"
#include "engine/prefs.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"

namespace test {

namespace fs = std::filesystem;

void PlayFixture::SetUp() {
  data = tmp.path() / "data";
  content = tmp.path() / "content";
  fs::create_directories(data);
  fs::create_directories(content / "Assets/Data/Levels");
  world.application().SetPersistentDataPath(data);
  world.application().SetContentPath(content);
  world.application().SetSystemLanguage(engine::SystemLanguage::English);
  // Preferences are reached through a shared object, so they are opened in memory here and not
  // from a file.
  engine::Prefs::Shared().OpenInMemory();
  gameManagerReady->Register([this] { ++readyCount; });
}

void PlayFixture::WritePack(std::string_view json, std::string_view locale) {
  WriteBytes(content / "Assets/Data/Levels" / (std::string(locale) + ".asset"), json);
}

void PlayFixture::WriteSave(const kelvash::serialization::SaveData& s) {
  kelvash::serialization::DataSerializer().Save(data / "01bdf2e457674.bin", s);
}

void PlayFixture::StartUp(std::function<void(engine::World&)> extra) {
  world.RegisterScene("MainMenu", [this, extra](engine::World& w) {
    w.CreateObject("LocalizationManager")
        ->AddComponent<kelvash::localization::LocalizationManager>([](kelvash::localization::LocalizationManager& m) {
          auto table = [](std::string locale, std::string play) {
            auto t = std::make_shared<kelvash::localization::LocaleTranslation>();
            t->locale = std::move(locale);
            t->translations = {{"play", std::move(play)}};
            return t;
          };
          // The same table serves as the English entry and as the default.
          auto en = table("en", "Play");
          m.localesTranslations = {en, table("de", "Spielen")};
          m.defaultTrans = en;
        });
    w.CreateObject("GameManager")->AddComponent<GameManager>([this](GameManager& m) {
      m.levelData = levelData;
      m.settings = settings;
      m.gameManagerReady = gameManagerReady;
      // A fixed seed makes the manager's random draws repeat from run to run.
      m.random.seed(1);
    });
    // The test's objects come before the SaveManager, so they already exist when its start-up
    // chain runs.
    if (extra) extra(w);
    w.CreateObject("SaveManager")->AddComponent<kelvash::serialization::SaveManager>(
        [](kelvash::serialization::SaveManager& m) { m.startUp = kelvash::game::StartUpChain(); });
  });
  world.LoadSceneNow("MainMenu");
  // The pack loads on a worker thread: give it real time, not only frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The real-time limit turns a pack that never loads into the failure below instead of a hang.
  while (readyCount == 0 && std::chrono::steady_clock::now() < deadline) {
    world.Step(1.0f / 60);
    if (readyCount == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A failed ASSERT leaves only StartUp, not the test that called it. The log text is put together
  // only on failure.
  ASSERT_GT(readyCount, 0) << "the game manager never got ready; log:\n" << [this] {
    std::string all;
    for (auto& line : log.Lines()) all += line.text + "\n";
    return all;
  }();
}

// Call it after StartUp, which creates the SaveManager this reads from.
kelvash::serialization::SaveData& PlayFixture::save() {
  return *kelvash::serialization::SaveManager::Instance()->GetSavedData();
}

}  // namespace test
