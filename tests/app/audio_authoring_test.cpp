/*
 * Exercises the building of the audio manager from a JSON sound table: the shipped table, broken
 * tables, single bad rows and a repeated scene load. The tests point a world at a content folder,
 * load a menu scene whose builder authors the manager, and inspect the sounds, mixer and error log
 * that result.
 */
#include "app/audio_authoring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using engine::LogLevel;
using kelvash::audio::AudioManager;

// Gives each test its own world, log capture and temporary content folder. Registering the scene
// builds nothing yet, so a test must set the content path before calling LoadMenu.
class AudioAuthoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Preferences are kept in memory, so a test neither reads nor changes stored settings.
    engine::Prefs::Shared().OpenInMemory();
    world.RegisterScene("MainMenu", [](engine::World& w) { app::AuthorAudioManager(w); });
  }

  AudioManager* LoadMenu() {
    world.LoadSceneNow("MainMenu");
    return world.FindObjectOfType<AudioManager>(true);
  }
  // Writes the table only; the test still has to point the world at this folder.
  void WriteTable(std::string_view json) {
    std::filesystem::create_directories(content / "sounds");
    test::WriteBytes(content / "sounds" / "sounds.json", json);
  }

  engine::World world;
  engine::LogCapture log;
  test::TempDir content;
};

// Checks the real content in both directions: every row must lead to an existing clip file and the
// right mixer group, and every name in the list below must have a row.
TEST_F(AudioAuthoringTest, TheShippedTableHoldsEverySoundTheGamePlays) {
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  auto* audio = LoadMenu();
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());

  std::set<std::string> names;
  for (auto& s : audio->sounds) {
    SCOPED_TRACE(s.name);
    names.insert(s.name);
    // Fatal, because the next check dereferences the clip; the same holds for the source below.
    ASSERT_TRUE(s.clip);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(KELVASH_CONTENT_DIR) / s.clip->address))
        << s.clip->address;
    ASSERT_TRUE(s.source) << "set up with the authored mixer";
    EXPECT_EQ(s.source->outputAudioMixerGroup->path, s.isSfx ? "Master/sfx" : "Master/music");
  }
  for (const char* needed : {"coin_collected", "coins_collected_many", "unlock", "level_cleared", "plop", "plop2",
                             "swipe", "wrong", "word_found"})
    EXPECT_TRUE(names.count(needed)) << needed;
}

TEST_F(AudioAuthoringTest, ExposedParametersAttenuateTheirGroups) {
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  auto* audio = LoadMenu();
  ASSERT_NE(audio, nullptr);
  world.Step(1.0f / 60);
  // The two arguments reach different groups: 0.5 goes to the effects and 0 to the music, as the
  // differing attenuations below show.
  audio->ChangeVolume(0.5f, 0);
  auto& mixer = *audio->mixer;
  // Exactly one match is required, since the checks below take element 0.
  ASSERT_EQ(mixer.FindMatchingGroups("music").size(), 1u);
  ASSERT_EQ(mixer.FindMatchingGroups("sfx").size(), 1u);
  EXPECT_EQ(mixer.GroupAttenuation(*mixer.FindMatchingGroups("music")[0]), -80.0f);
  EXPECT_NEAR(mixer.GroupAttenuation(*mixer.FindMatchingGroups("sfx")[0]), -12.13f, 0.01f);
  // The parent group stays at 0, so the volumes act on the two child groups and not on everything.
  EXPECT_EQ(mixer.GroupAttenuation(*mixer.FindMatchingGroups("Master")[0]), 0.0f);
}

TEST_F(AudioAuthoringTest, UnusableTableGivesAnErrorAndSilence) {
  struct Case {
    const char* what;
    const char* json;  // null: no file at all
  };
  // The second text is cut off before its closing brackets, while the third is valid JSON of the
  // wrong shape.
  for (Case c : {Case{"missing", nullptr}, {"not JSON", "[{\"name\": \"plop\""}, {"not a list", "{\"name\": \"plop\"}"},
                 {"empty file", ""}}) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    if (c.json) {
      std::filesystem::create_directories(folder / "sounds");
      test::WriteBytes(folder / "sounds" / "sounds.json", c.json);
    }
    // A new world and log capture for each case keep the count of one error from adding up across
    // cases.
    engine::World scene;
    scene.application().SetContentPath(folder.path());
    engine::LogCapture lines;
    scene.RegisterScene("MainMenu", [](engine::World& w) { app::AuthorAudioManager(w); });
    scene.LoadSceneNow("MainMenu");
    auto* audio = scene.FindObjectOfType<AudioManager>(true);
    ASSERT_NE(audio, nullptr) << "the manager is still there, just silent";
    EXPECT_TRUE(audio->sounds.empty());
    ASSERT_EQ(lines.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(lines.Texts(LogLevel::Error)[0].find("Sound table not loaded"), std::string::npos);
    // With an empty table no name can be found, and asking for one must still not throw.
    EXPECT_NO_THROW(audio->PlaySound("plop"));
    EXPECT_NO_THROW(scene.Step(1.0f / 60));
  }
}

// Of the eight rows two are usable. The other six have a numeric name, a path that climbs out of
// the folder, an absolute path, a text for isSfx, a bare string instead of an object, and no name.
TEST_F(AudioAuthoringTest, RowsThatDoNotFitAreLeftOutAndTheRestKept) {
  WriteTable(R"([
    {"name": "plop", "clip": "sounds/plop.wav"},
    {"name": 7, "clip": "sounds/x.wav"},
    {"name": "theme", "clip": "sounds/theme.wav", "isSfx": false},
    {"name": "escape", "clip": "../../etc/passwd"},
    {"name": "abs", "clip": "/etc/passwd"},
    {"name": "odd", "clip": "sounds/odd.wav", "isSfx": "no"},
    "plop2",
    {"clip": "sounds/nameless.wav"}
  ])");
  world.application().SetContentPath(content.path());
  auto* audio = LoadMenu();
  ASSERT_NE(audio, nullptr);
  // The kept rows close up in table order, so "theme", the third row, lands at index 1.
  ASSERT_EQ(audio->sounds.size(), 2u);
  EXPECT_EQ(audio->sounds[0].name, "plop");
  EXPECT_TRUE(audio->sounds[0].isSfx) << "effects unless told otherwise";
  EXPECT_EQ(audio->sounds[0].clip->address, "sounds/plop.wav");
  EXPECT_EQ(audio->sounds[1].name, "theme");
  EXPECT_FALSE(audio->sounds[1].isSfx);
  EXPECT_EQ(audio->sounds[1].source->outputAudioMixerGroup->path, "Master/music");
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 6u) << "one line per row left out";
}

TEST_F(AudioAuthoringTest, ASecondBuildOfTheSceneKeepsTheFirstManager) {
  world.application().SetContentPath(KELVASH_CONTENT_DIR);
  auto* first = LoadMenu();
  ASSERT_NE(first, nullptr);
  // Runs the scene's builder a second time in the same world, while the first manager is still
  // alive.
  world.LoadSceneNow("MainMenu");
  EXPECT_EQ(world.FindObjectsOfType<AudioManager>(true).size(), 1u);
  // The same pointer as before shows that the first manager stayed, not that a new one replaced
  // it.
  EXPECT_EQ(AudioManager::Instance(), first);
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty()) << "no duplicate-singleton line";
}

}  // namespace
