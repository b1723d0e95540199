/*
 * Loads the showcase scene into a world and works it as a player would, by tapping objects found
 * by name. The effects of a tap are then read from the audio manager, the stored preferences and
 * the mixer. The fixture sets up folders and preferences, loads the scene and runs one frame
 * before each test.
 */
#include "app/showcase_scene.h"

#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "support/temp_dir.h"

namespace {

using kelvash::audio::AudioManager;

class ShowcaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths and the in-memory preferences come before the load, because the scene starts
    // services that already write a save into the data folder.
    world_.application().SetPersistentDataPath(data_.path());
    world_.application().SetContentPath(KELVASH_CONTENT_DIR);
    engine::Prefs::Shared().OpenInMemory();
    world_.RegisterScene(app::kShowcaseSceneName, app::BuildShowcase);
    world_.LoadSceneNow(app::kShowcaseSceneName);
    world_.Step(1.0f / 60);
  }
  void TearDown() override { engine::Prefs::Shared().OpenInMemory(); }

  engine::GameObject* Find(const std::string& name) { return world_.FindObject(name); }
  engine::AudioSource* SourceOf(const std::string& sound) {
    for (auto& s : AudioManager::Instance()->sounds)
      if (s.name == sound) return s.source.get();
    return nullptr;
  }

  test::TempDir data_;
  engine::World world_;
};

TEST_F(ShowcaseTest, StartsTheGamesServicesAndWritesTheFirstSave) {
  EXPECT_NE(kelvash::serialization::SaveManager::Instance()->GetSavedData(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(data_ / "01bdf2e457674.bin"));
}

TEST_F(ShowcaseTest, EachSoundButtonPlaysItsSoundThroughTheSoundService) {
  // Each name serves twice, as the button's object name and as the name of its sound in the audio
  // manager.
  for (const char* name : {"coin_collected", "coins_collected_many", "unlock", "level_cleared", "plop", "plop2",
                           "swipe", "wrong", "word_found"}) {
    auto* button = Find(name);
    ASSERT_NE(button, nullptr) << name;
    auto* source = SourceOf(name);
    ASSERT_NE(source, nullptr) << name;
    int before = source->playCount();
    world_.Tap(button);
    EXPECT_EQ(source->playCount(), before + 1) << name;
  }
}

TEST_F(ShowcaseTest, VolumeSwitchesStoreTheVolumeAndDriveTheMixer) {
  engine::GameObject* effects = nullptr;
  world_.ForEachObject([&](engine::GameObject& o) {
    // `rfind` from position 0 matches only at the start, so this is a prefix test.
    if (o.name().rfind("Effects", 0) == 0) effects = &o;
  });
  ASSERT_NE(effects, nullptr);
  world_.Tap(effects);
  // The fallback of 1 makes a value that was not stored fail here.
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("sfx", 1), 0);
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("music", 1), 1);
  // The fallback 1 is neither -80 nor 0, so a parameter missing from the mixer fails both checks.
  EXPECT_EQ(AudioManager::Instance()->mixer->GetFloat("sfx").value_or(1), -80);
  EXPECT_EQ(effects->FindChild("Label")->GetComponent<engine::Text>()->text, "Effects: off");
  world_.Tap(effects);
  EXPECT_EQ(AudioManager::Instance()->mixer->GetFloat("sfx").value_or(1), 0);
}

}  // namespace
