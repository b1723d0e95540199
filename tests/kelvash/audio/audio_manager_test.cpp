/*
 * Runs the audio manager against a hand-built mixer, in-memory or temporary preferences and a
 * small engine world, and checks volumes, routing, playback and failures. A volume goes from the
 * preferences through a clamp and a decibel curve to the mixer parameter of the same name, "music"
 * or "sfx". Creation happens inside AddComponent and makes one audio source per sound, while
 * stored volumes are applied at the first world step. Tests of stored volumes therefore have to
 * step the world before they read the mixer.
 */
#include "kelvash/audio/audio_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "engine/audio.h"
#include "engine/errors.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using engine::LogLevel;
using kelvash::audio::AudioManager;
using kelvash::audio::Sound;

// Opens the curve to the tests; the game only reaches it through the manager.
struct CurveProbe : AudioManager {
  using AudioManager::LogarithmicDbTransform;
};

constexpr float kTolerance = 0.01f;
// A value the manager never writes, so a test sees whether a parameter was set at all.
constexpr float kUntouched = -33.0f;

// The order of the groups matters: the routing test reads music as groups[1] and sfx as groups[2].
// parameterGroups ties each parameter to the group whose attenuation it drives.
std::shared_ptr<engine::AudioMixer> MakeMixer() {
  auto mixer = std::make_shared<engine::AudioMixer>();
  auto master = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"Master", "Master"});
  auto music = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"music", "Master/music"});
  auto sfx = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"});
  mixer->groups = {master, music, sfx};
  mixer->exposedParameters = {"music", "sfx"};
  mixer->parameterGroups["music"] = music;
  mixer->parameterGroups["sfx"] = sfx;
  mixer->SetFloat("music", kUntouched);
  mixer->SetFloat("sfx", kUntouched);
  return mixer;
}

Sound MakeSound(std::string name, bool isSfx = true) {
  Sound s;
  s.name = std::move(name);
  s.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{s.name, "sounds/" + s.name + ".wav"});
  s.isSfx = isSfx;
  return s;
}

class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Prefs::Shared().OpenInMemory(); }

  // The callback fills the fields before the manager's creation code runs, which needs them at
  // once: it throws without a mixer and makes one source per entry of sounds. Setting them on the
  // returned pointer would be too late.
  AudioManager* Make(std::vector<Sound> sounds, std::shared_ptr<engine::AudioMixer> withMixer) {
    return world.CreateObject("AudioManager")->AddComponent<AudioManager>([&](AudioManager& m) {
      m.sounds = std::move(sounds);
      m.mixer = std::move(withMixer);
    });
  }
  AudioManager* Make(std::vector<Sound> sounds = {}) { return Make(std::move(sounds), mixer); }

  float Db(const char* parameter) const { return mixer->GetFloat(parameter).value(); }
  // Returns -1 when the sound has no source, which keeps a missing player apart from one that has
  // played 0 times.
  static int Plays(const Sound& s) { return s.source ? s.source->playCount() : -1; }

  engine::World world;
  engine::LogCapture log;
  std::shared_ptr<engine::AudioMixer> mixer = MakeMixer();
};

// The expected points fit 80 * ln(1 + 89v) / ln 90 - 80. For v = 0.5 that is 80 * 3.818 / 4.500 -
// 80, or about -12.13 dB; v = 0 gives ln 1 = 0 and so -80, and v = 1 gives 80 - 80 = 0.
TEST(AudioCurve, VolumeToDecibels) {
  struct Case {
    float volume, db;
  };
  for (Case c : {Case{0, -80}, {0.1f, -39.24f}, {0.25f, -24.06f}, {0.5f, -12.13f}, {0.75f, -5.05f}, {1, 0}})
    EXPECT_NEAR(CurveProbe::LogarithmicDbTransform(c.volume), c.db, kTolerance) << "volume " << c.volume;
  // The ends are exact: the constant is ln 90 as a float, so full volume is no attenuation at all.
  EXPECT_EQ(CurveProbe::LogarithmicDbTransform(0), -80.0f);
  EXPECT_EQ(CurveProbe::LogarithmicDbTransform(1), 0.0f);
  // The curve itself does not clamp; only what goes to the mixer is limited.
  EXPECT_GT(CurveProbe::LogarithmicDbTransform(2), 0.0f);
}

// Stored values are limited before the curve: 1.7 and +infinity count as 1 and give 0 dB, while
// -0.2, -infinity and NaN of either sign count as 0 and give -80 dB.
TEST_F(AudioManagerTest, StoredVolumesReachTheMixerBeforeTheFirstFrame) {
  struct Case {
    float music, sfx, musicDb, sfxDb;
  };
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (Case c : {Case{0.5f, 0.5f, -12.13f, -12.13f}, {0, 1, -80, 0}, {1, 0.25f, 0, -24.06f}, {1.7f, -0.2f, 0, -80},
                 {kNaN, kInf, -80, 0}, {-kInf, -kNaN, -80, -80}}) {
    SCOPED_TRACE(testing::Message() << "music " << c.music << ", sfx " << c.sfx);
    // A fresh world and mixer per case make the manager start again from kUntouched, so no case
    // can pass on the values of the one before.
    engine::World scene;
    mixer = MakeMixer();
    engine::Prefs::Shared().SetFloat("music", c.music);
    engine::Prefs::Shared().SetFloat("sfx", c.sfx);
    scene.CreateObject("AudioManager")->AddComponent<AudioManager>([&](AudioManager& m) { m.mixer = mixer; });
    EXPECT_EQ(Db("music"), kUntouched) << "applied at start, not at creation";
    scene.Step(1.0f / 60);
    EXPECT_NEAR(Db("music"), c.musicDb, kTolerance);
    EXPECT_NEAR(Db("sfx"), c.sfxDb, kTolerance);
  }
}

TEST_F(AudioManagerTest, NoStoredVolumesMeansFullVolume) {
  auto* audio = Make();
  world.Step(1.0f / 60);
  EXPECT_EQ(Db("music"), 0.0f);
  EXPECT_EQ(Db("sfx"), 0.0f);
  EXPECT_EQ(audio->GetMusicVolume(), 1.0f);
  EXPECT_EQ(audio->GetSfxVolume(), 1.0f);
  EXPECT_FALSE(engine::Prefs::Shared().HasKey("music")) << "reading a volume stores nothing";
}

// Finite values keep two forms: the preferences and the getters hold 1.7 and -0.2 as given, while
// the mixer gets them as 1 and 0, which are 0 dB and -80 dB.
TEST_F(AudioManagerTest, ChangeVolumeClampsForTheMixerAndStoresAsGiven) {
  auto* audio = Make();
  world.Step(1.0f / 60);
  audio->ChangeVolume(1.7f, -0.2f);
  EXPECT_EQ(Db("sfx"), 0.0f);
  EXPECT_EQ(Db("music"), -80.0f);
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("sfx"), 1.7f);
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("music"), -0.2f);
  EXPECT_EQ(audio->GetSfxVolume(), 1.7f);
  EXPECT_EQ(audio->GetMusicVolume(), -0.2f);

  audio->ChangeVolume(0.5f, 0.75f);  // sfx first, music second
  EXPECT_NEAR(Db("sfx"), -12.13f, kTolerance);
  EXPECT_NEAR(Db("music"), -5.05f, kTolerance);
}

// Unlike finite out-of-range values, NaN and the infinities are replaced before storing too: NaN
// and -infinity become 0 and +infinity becomes 1, yet 1.7 is still stored as 1.7. JSON has no
// number for NaN or infinity, so they could not be read back as numbers.
TEST_F(AudioManagerTest, AVolumeThatIsNotANumberIsClampedAsOneBeforeTheMixerAndTheFile) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float sfx, music;
    float sfxDb, musicDb;
    float storedSfx, storedMusic;
  };
  for (Case c : {Case{kNaN, kNaN, -80, -80, 0, 0}, {kInf, -kInf, 0, -80, 1, 0}, {-kNaN, kInf, -80, 0, 0, 1},
                 {kNaN, 0.5f, -80, -12.13f, 0, 0.5f}, {1.7f, kNaN, 0, -80, 1.7f, 0}}) {
    SCOPED_TRACE(testing::Message() << "sfx " << c.sfx << ", music " << c.music);
    test::TempDir data;
    engine::Prefs::Shared().Open(data / "prefs.json");
    engine::World scene;
    mixer = MakeMixer();
    auto* audio =
        scene.CreateObject("AudioManager")->AddComponent<AudioManager>([&](AudioManager& m) { m.mixer = mixer; });
    scene.Step(1.0f / 60);
    audio->ChangeVolume(c.sfx, c.music);
    EXPECT_NEAR(Db("sfx"), c.sfxDb, kTolerance);
    EXPECT_NEAR(Db("music"), c.musicDb, kTolerance);
    EXPECT_EQ(audio->GetSfxVolume(), c.storedSfx);
    EXPECT_EQ(audio->GetMusicVolume(), c.storedMusic);
    // What the next run reads back from the file.
    engine::Prefs reopened;
    // A second Prefs object reads the file itself, so the check covers what ChangeVolume has put
    // on disk and not just the shared object's memory. The fallback of -1 matches no expected
    // value, so a missing key fails.
    reopened.Open(data / "prefs.json");
    EXPECT_EQ(reopened.GetFloat("sfx", -1), c.storedSfx);
    EXPECT_EQ(reopened.GetFloat("music", -1), c.storedMusic);
    // Takes the shared preferences off the file before the temporary directory goes out of scope.
    engine::Prefs::Shared().OpenInMemory();
  }
}

// A volume of exactly 1 turns to 0 and anything else turns to 1, so 0.999 and 1.7 both become 1. A
// missing key reads as 1 and therefore becomes 0.
TEST_F(AudioManagerTest, InverseVolumeFlipsEachBetweenFullAndSilent) {
  struct Case {
    std::optional<float> music, sfx;
    float newMusic, newSfx;
  };
  for (Case c : {Case{1.0f, 0.0f, 0, 1}, {0.5f, 1.0f, 1, 0}, {0.0f, 0.999f, 1, 1}, {std::nullopt, std::nullopt, 0, 0},
                 {1.7f, -0.2f, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "music " << c.music.value_or(-1) << ", sfx " << c.sfx.value_or(-1));
    engine::Prefs::Shared().OpenInMemory();
    if (c.music) engine::Prefs::Shared().SetFloat("music", *c.music);
    if (c.sfx) engine::Prefs::Shared().SetFloat("sfx", *c.sfx);
    engine::World scene;
    mixer = MakeMixer();
    auto* audio =
        scene.CreateObject("AudioManager")->AddComponent<AudioManager>([&](AudioManager& m) { m.mixer = mixer; });
    // No step has run yet: the call changes preferences and mixer at once, without waiting for the
    // manager's start.
    audio->InverseVolume();
    EXPECT_EQ(audio->GetMusicVolume(), c.newMusic);
    EXPECT_EQ(audio->GetSfxVolume(), c.newSfx);
    EXPECT_EQ(Db("music"), c.newMusic == 1 ? 0.0f : -80.0f);
    EXPECT_EQ(Db("sfx"), c.newSfx == 1 ? 0.0f : -80.0f);
  }
}

TEST_F(AudioManagerTest, EachSoundGetsItsOwnSourceRoutedToItsGroup) {
  auto* audio = Make({MakeSound("unlock"), MakeSound("music_theme", false), MakeSound("wrong")});
  auto sources = audio->gameObject()->GetComponentsInChildren<engine::AudioSource>();
  ASSERT_EQ(sources.size(), 3u) << "one source per sound, on the manager's own object";
  for (size_t i = 0; i < audio->sounds.size(); ++i) {
    const Sound& s = audio->sounds[i];
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.source);
    EXPECT_EQ(s.source.get(), sources[i]) << "table order";
    EXPECT_EQ(s.source->outputAudioMixerGroup, s.isSfx ? mixer->groups[2] : mixer->groups[1]);
    EXPECT_EQ(s.source->clip, s.clip);
    EXPECT_FALSE(s.source->loop) << "the engine's defaults are kept";
    EXPECT_EQ(s.source->volume, 1.0f);
    EXPECT_EQ(s.source->playCount(), 0);
  }
  // The group's attenuation follows the parameter named for it.
  audio->ChangeVolume(1, 0);
  // ChangeVolume takes sfx first, so (1, 0) silences music: sounds[1] was made with isSfx false
  // and drops to -80 dB, while the sfx group stays at 0 dB.
  EXPECT_EQ(mixer->GroupAttenuation(*audio->sounds[1].source->outputAudioMixerGroup), -80.0f);
  EXPECT_EQ(mixer->GroupAttenuation(*audio->sounds[0].source->outputAudioMixerGroup), 0.0f);
}

TEST_F(AudioManagerTest, PlaySoundPlaysTheFirstExactMatchOnly) {
  // Rows 1 and 2 share a name to show that the first match wins; "plop" and "plop2" are there
  // because the later "plo" is a prefix of both.
  auto* audio = Make({MakeSound("plop"), MakeSound("unlock"), MakeSound("unlock"), MakeSound("plop2")});
  audio->PlaySound("unlock");
  audio->PlaySound("unlock");
  EXPECT_EQ(Plays(audio->sounds[1]), 2);
  EXPECT_EQ(Plays(audio->sounds[2]), 0) << "a later row of the same name never plays";

  audio->PlaySound("Unlock");
  audio->PlaySound("unlock ");
  audio->PlaySound("plo");  // not a prefix match either
  audio->PlaySound("");
  EXPECT_EQ(Plays(audio->sounds[0]), 0);
  EXPECT_EQ(Plays(audio->sounds[1]), 2);
  EXPECT_EQ(Plays(audio->sounds[3]), 0);
  EXPECT_TRUE(log.Lines().empty()) << "unknown names are silent";
}

// Creation marks the object persistent, then checks the mixer and throws before any source is
// made. The component stays on its object after the throw, so later calls have to cope with sounds
// whose source is empty.
TEST_F(AudioManagerTest, MissingMixerFailsCreationButNotLaterCalls) {
  std::vector<Sound> table{MakeSound("unlock")};
  try {
    Make(table, nullptr);
    FAIL() << "creation must fail";
  } catch (const engine::MissingReferenceError& e) {
    EXPECT_STREQ(e.what(), "Mixer is missing !");
  }
  auto* audio = world.FindObjectOfType<AudioManager>();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->gameObject()->GetComponent<engine::AudioSource>(), nullptr) << "no sound gets a player";
  EXPECT_FALSE(audio->sounds[0].source);
  EXPECT_EQ(audio->gameObject()->scene(), &world.persistentScene()) << "marked to survive before the check";
  EXPECT_NO_THROW(audio->PlaySound("unlock"));
  EXPECT_TRUE(log.Lines().empty());
}

// Instance() creates the manager with nothing to fill its fields, so the mixer is missing and the
// exception from creation travels through Instance() to the caller.
TEST_F(AudioManagerTest, MissingMixerPassesOutOfInstance) {
  EXPECT_THROW(
      {
        try {
          AudioManager::Instance();
        } catch (const engine::MissingReferenceError& e) {
          EXPECT_STREQ(e.what(), "Mixer is missing !");
          throw;
        }
      },
      engine::MissingReferenceError);
  // The half-made manager is what the next call finds; it plays nothing and does not throw.
  AudioManager* audio = nullptr;
  ASSERT_NO_THROW(audio = AudioManager::Instance());
  ASSERT_NE(audio, nullptr);
  EXPECT_NO_THROW(audio->PlaySound("unlock"));
  EXPECT_NO_THROW(world.Step(1.0f / 60));
}

// A backend that fails the way a real device can.
class FailingBackend : public engine::AudioBackend {
 public:
  int attempts = 0;
  void Play(engine::AudioSource&) override {
    ++attempts;
    throw std::runtime_error("device lost");
  }
  void Stop(engine::AudioSource&) override {}
  bool IsPlaying(const engine::AudioSource&) const override { return false; }
};

TEST_F(AudioManagerTest, PlaybackFailuresStayInsideTheManager) {
  auto backend = std::make_shared<FailingBackend>();
  world.SetAudioBackend(backend);
  auto* audio = Make({MakeSound("wrong")});
  EXPECT_NO_THROW(audio->PlaySound("wrong"));
  // One attempt shows that the call reached the backend and that the failed playback is not
  // retried.
  EXPECT_EQ(backend->attempts, 1);
  EXPECT_TRUE(log.Lines().empty()) << "dropped silently";
  world.SetAudioBackend(std::make_shared<engine::NullAudioBackend>());
}

TEST_F(AudioManagerTest, SurvivesASceneChangeWithItsSources) {
  world.RegisterScene("MainMenu", [this](engine::World& w) {
    w.CreateObject("AudioManager")->AddComponent<AudioManager>([this](AudioManager& m) {
      m.sounds = {MakeSound("swipe")};
      m.mixer = mixer;
    });
  });
  // This scene has no manager of its own, so the one found afterwards must have come over from
  // MainMenu; a newly created one would throw for lack of a mixer.
  world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("Board"); });
  world.LoadSceneNow("MainMenu");
  auto* audio = AudioManager::Instance();
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(audio->sounds[0].source) << "set up from the authored fields during the build";

  world.LoadScene("Game");
  world.Step(1.0f / 60);
  // Confirms that the step carried out the queued scene change; without it the same pointer below
  // would prove nothing.
  ASSERT_EQ(world.activeScene()->name(), "Game");
  EXPECT_EQ(AudioManager::Instance(), audio);
  ASSERT_TRUE(audio->sounds[0].source);
  audio->PlaySound("swipe");
  EXPECT_EQ(audio->sounds[0].source->playCount(), 1);
}

}  // namespace
