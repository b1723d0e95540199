/*
 * Plays short clips and looping music through the SDL mixer and checks channels, volumes, logging
 * and the fallback when no device opens. The fixture opens one SDL backend per test, gives it to a
 * world, and routes its sources through a single mixer group whose attenuation is the exposed
 * parameter sfxVolume. Tests act on the sources, then look at the result through ChannelOf,
 * Mix_Volume or the captured log. The backend must leave the world before the mixer closes, and
 * the driver variable must be set before the device opens.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/sdl2_audio.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

// SDL's dummy device plays (silently) on any machine, sound card or not.
class SdlAudio : public ::testing::Test {
 protected:
  // SDL_Init(0) starts no subsystem, so the driver variable is already in place when OpenSdlAudio
  // brings audio up. A null sdl afterwards means the silent fallback was returned, and the setup
  // stops there because the tests call sdl directly.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(0), 0);
    world.application().SetContentPath(KELVASH_CONTENT_DIR);
    backend = app::OpenSdlAudio(&sdl);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    world.SetAudioBackend(backend);

    mixer = std::make_shared<engine::AudioMixer>();
    sfx = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"SFX", "Master/SFX"});
    mixer->groups = {sfx};
    mixer->exposedParameters = {"sfxVolume"};
    mixer->parameterGroups = {{"sfxVolume", sfx}};
  }
  // The order matters: the world is switched to a null backend and the fixture's own reference
  // dropped before the mixer closes. The world is a member and is destroyed only after this
  // method, so it must not still hold the SDL backend by then.
  void TearDown() override {
    world.SetAudioBackend(std::make_shared<engine::NullAudioBackend>());
    backend.reset();
    app::CloseSdlAudio();
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
  }

  // The clip string serves as object name, clip name and content path. The callback wires the
  // source to the sfx group, so setting sfxVolume affects every source made here.
  engine::AudioSource* Source(const char* clip, bool loop) {
    return world.CreateObject(clip)->AddComponent<engine::AudioSource>([&](engine::AudioSource& s) {
      s.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{clip, clip});
      s.mixer = mixer;
      s.outputAudioMixerGroup = sfx;
      s.loop = loop;
    });
  }

  engine::World world;
  std::shared_ptr<engine::AudioBackend> backend;
  app::SdlAudioBackend* sdl = nullptr;
  std::shared_ptr<engine::AudioMixer> mixer;
  std::shared_ptr<engine::AudioMixerGroup> sfx;
};

TEST_F(SdlAudio, ChannelVolumeFollowsTheGroupsAttenuationEveryFrame) {
  auto* music = Source("sounds/music_theme.wav", true);
  music->Play();
  ASSERT_TRUE(music->isPlaying());
  int channel = sdl->ChannelOf(*music);
  ASSERT_GE(channel, 0);
  // Passing -1 to Mix_Volume reads the channel's volume without changing it.
  EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME);

  struct Case {
    float db;
    int volume;  // of 128
  };
  // Gain is 10^(dB/20) times 128: -6.0206 dB gives 0.5 and 64, -20 dB gives 0.1 and 12.8, -80 dB
  // gives 0.0001 and about 0. The closing 0 dB case restores full volume, which the check after
  // the loop depends on.
  const Case cases[] = {{-6.0206f, 64}, {-20, 13}, {-80, 0}, {0, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    mixer->SetFloat("sfxVolume", c.db);
    sdl->Update();
    EXPECT_NEAR(Mix_Volume(channel, -1), c.volume, 1);
  }

  // The source's own volume multiplies the group's: 0.5 x 1.0 x 128 = 64.
  music->volume = 0.5f;
  sdl->Update();
  EXPECT_NEAR(Mix_Volume(channel, -1), 64, 1);

  music->Stop();
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(SdlAudio, ShortSoundsOverlapAndEndOnTheirOwn) {
  auto* a = Source("sounds/plop.wav", false);
  auto* b = Source("sounds/plop2.wav", false);
  a->Play();
  b->Play();
  EXPECT_TRUE(a->isPlaying());
  EXPECT_TRUE(b->isPlaying());
  EXPECT_NE(sdl->ChannelOf(*a), sdl->ChannelOf(*b));
  EXPECT_EQ(a->playCount(), 1);

  // Destroying a playing source stops its sound.
  world.Destroy(b->gameObject());
  world.Step(1.0f / 60);
  auto* c = Source("sounds/swipe.wav", false);
  c->Play();
  EXPECT_TRUE(c->isPlaying());

  // Short clips run out by themselves.
  for (int i = 0; i < 400 && a->isPlaying(); ++i) SDL_Delay(10);
  // The wait above gives up after 400 x 10 ms, about four seconds, so a sound that never ends
  // fails here instead of hanging the run.
  EXPECT_FALSE(a->isPlaying());
}

TEST_F(SdlAudio, AMissingClipIsLoggedAndSilent) {
  engine::LogCapture log;
  auto* missing = Source("sounds/no_such_sound.wav", false);
  missing->Play();
  missing->Play();
  EXPECT_FALSE(missing->isPlaying());
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u) << "reported once, not on every play";
}

// The window opens the device after its first frame; what the scenes start
// before that (the menu's music) is heard once it opens, what they stop or
// destroy meanwhile is not.
TEST_F(SdlAudio, WhatStartsBeforeTheDeviceOpensIsHeardWhenItOpens) {
  auto pending = std::make_shared<app::PendingAudioBackend>();
  world.SetAudioBackend(pending);
  auto* music = Source("sounds/music_theme.wav", true);
  auto* stopped = Source("sounds/music_theme.wav", false);
  auto* gone = Source("sounds/music_theme.wav", false);
  // This one is never played, so it shows that the hand-over does not start sources merely because
  // they exist.
  auto* later = Source("sounds/music_theme.wav", true);
  music->Play();
  stopped->Play();
  gone->Play();
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(stopped->isPlaying());
  EXPECT_FALSE(later->isPlaying());
  stopped->Stop();
  EXPECT_FALSE(stopped->isPlaying());
  world.Destroy(gone->gameObject());
  // A frame passes so that the destroyed object is gone before the hand-over.
  world.RunFrames(1);

  pending->HandOver(*backend);
  world.SetAudioBackend(backend);
  EXPECT_GE(sdl->ChannelOf(*music), 0) << "started before the device opened, playing on it now";
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(sdl->ChannelOf(*stopped), -1);
  EXPECT_EQ(sdl->ChannelOf(*later), -1);
  EXPECT_EQ(music->playCount(), 1) << "handed over, not played again";
  pending->HandOver(*backend);
  EXPECT_EQ(sdl->ChannelOf(*stopped), -1) << "a second hand-over has nothing left to give";
}

TEST(SdlAudioFallback, NoSoundDeviceIsOneInfoLineAndTheNullBackend) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  ASSERT_EQ(SDL_Init(0), 0);
  engine::LogCapture log;
  // A deliberately bogus non-null value: the null check below can pass only if OpenSdlAudio writes
  // the pointer itself. It is never dereferenced.
  app::SdlAudioBackend* sdl = reinterpret_cast<app::SdlAudioBackend*>(1);
  auto backend = app::OpenSdlAudio(&sdl);
  EXPECT_EQ(sdl, nullptr);
  EXPECT_NE(dynamic_cast<engine::NullAudioBackend*>(backend.get()), nullptr);
  auto infos = log.Texts(engine::LogLevel::Info);
  ASSERT_EQ(infos.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the line may vary.
  EXPECT_EQ(infos[0].rfind("No sound device, playing silently", 0), 0u) << infos[0];
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  SDL_Quit();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
