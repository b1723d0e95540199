// The settings panel on a started game with the scripted online services,
// and the small widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/core/version_displayer.h"
#include "kelvash/game/check_max_level.h"
#include "kelvash/game/config_modal.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/helper/fps_displayer.h"
#include "kelvash/helper/game_link.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/modal.h"
#include "kelvash/ui/small_widgets.h"
#include "services/links.h"
#include "support/online_fixture.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

using engine::Ref;
using engine::GameObject;

// The object must already be owned by a shared_ptr, and o must not be null.
Ref<GameObject> RefOf(GameObject* o) { return Ref<GameObject>(o->shared_from_this()); }

// No sounds are registered, because these tests ask the audio manager only for its volumes.
void AuthorAudio(engine::World& w) {
  w.CreateObject("AudioManager")->AddComponent<kelvash::audio::AudioManager>([](kelvash::audio::AudioManager& m) {
    auto mixer = std::make_shared<engine::AudioMixer>();
    mixer->groups = {std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"})};
    m.mixer = mixer;
  });
}

// Brings up the settings panel with the parts it refers to: loader, toggles, id label and the
// recording links. Each test prepares its save, preferences or user first and then calls Open,
// which starts the game.
class SettingsPanel : public test::OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    // The recording links take the place of the real ones, so that opening an address only adds it
    // to a list.
    services::links::SetLinks(links);
    settings->contactEmail = "help@kelvash.example";
    settings->legalLinks = "https://kelvash.example/legal";
    settings->privacyPolicyLinkl = "https://kelvash.example/privacy";
    settings->facebookPage = "https://facebook.example/kelvash";
    // An empty scene is enough as the target of a restart, since the tests look only at its name
    // and at the save.
    world.RegisterScene("Game", [](engine::World&) {});
  }
  void TearDown() override {
    // The links are taken out before the base fixture goes down, the reverse of the order in
    // SetUp.
    services::links::SetLinks(nullptr);
    OnlineFixture::TearDown();
  }
  void Open(const kelvash::serialization::SaveData& initial) {
    Start(initial, [this](engine::World& w) {
      AuthorAudio(w);
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      auto* curtain = w.CreateObject("Curtain", canvas);
      // `slider` is the RectTransform of the curtain, the part that the loader is given to move.
      auto* slider = curtain->AddComponent<engine::RectTransform>();
      curtain->AddComponent<engine::Image>();
      auto* loader = canvas->AddComponent<GameLoader>([&](GameLoader& g) { g.Slider = slider->RefTo<engine::RectTransform>(); });
      panelRoot = w.CreateObject("SettingsPanel", canvas);
      auto* content = w.CreateObject("Content", panelRoot);
      auto* id = w.CreateObject("UserId", content);
      auto* idText = id->AddComponent<engine::Text>();
      // The id starts hidden, so finding it shown proves that the panel switched it on.
      id->SetActive(false);
      auto* audio = w.CreateObject("SoundToggle", content)->AddComponent<engine::Toggle>();
      auto* login = w.CreateObject("LoginToggle", content)->AddComponent<engine::Toggle>();
      panelRoot->AddComponent<Modal>([&](Modal& m) { m._content = RefOf(content); });
      panel = panelRoot->AddComponent<ConfigModal>([&](ConfigModal& c) {
        c.gameLoader = loader->RefTo<GameLoader>();
        c.settings = settings;
        c.userId = idText->RefTo<engine::Text>();
        c.audioToggle = audio->RefTo<engine::Toggle>();
        c.loginToggle = login->RefTo<engine::Toggle>();
      });
      // The toggle reaches the panel only through this connection, which the panel owns.
      audio->onValueChanged.Connect(*panel, [this](bool on) { panel->VolumeChanged(on); });
    });
    Frames(2);
  }
  engine::Toggle* AudioToggle() { return panel->audioToggle.get(); }
  engine::Toggle* LoginToggle() { return panel->loginToggle.get(); }
  float Music() { return kelvash::audio::AudioManager::Instance()->GetMusicVolume(); }
  float Sfx() { return kelvash::audio::AudioManager::Instance()->GetSfxVolume(); }

  std::shared_ptr<services::links::RecordingLinks> links = std::make_shared<services::links::RecordingLinks>();
  GameObject* panelRoot = nullptr;
  ConfigModal* panel = nullptr;
};

TEST_F(SettingsPanel, TheSoundToggleStartsOnOnlyAtFullVolumeAndSwitchesBothChannels) {
  // The volumes are stored before the game starts, because the audio manager takes them up then.
  // Half volume counts as not full, so the toggle must start off.
  engine::Prefs::Shared().SetFloat("music", 0.5f);
  engine::Prefs::Shared().SetFloat("sfx", 0.5f);
  Open({});
  EXPECT_FALSE(AudioToggle()->isOn());
  AudioToggle()->OnTap();
  // One tap raises both channels from a half to full; the earlier 0.5 is not kept for a later tap.
  EXPECT_EQ(Music(), 1.0f);
  EXPECT_EQ(Sfx(), 1.0f);
  AudioToggle()->OnTap();
  EXPECT_EQ(Music(), 0.0f);
  EXPECT_EQ(Sfx(), 0.0f);
  // The default of -1 tells a stored zero from a value that was never written.
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("music", -1), 0.0f) << "kept for the next start";
  AudioToggle()->OnTap();
  EXPECT_EQ(engine::Prefs::Shared().GetFloat("sfx", -1), 1.0f);
}

TEST_F(SettingsPanel, ALoginWhileThePanelIsOpenShowsTheUserIdAndAGonePanelHearsNoMore) {
  Open({});
  EXPECT_FALSE(LoginToggle()->isOn());
  // The toggle only displays the login state and cannot be tapped.
  EXPECT_FALSE(LoginToggle()->interactable);
  EXPECT_FALSE(panel->userId.get()->gameObject()->activeSelf());
  int heard = 0;
  // A listener that does not belong to the panel and therefore outlives it; it shows that the
  // event still goes round after the panel is gone.
  helper()->OnFacebookLoginSuccess.Connect([&] { ++heard; });
  helper()->Login();
  // The login is answered by the scripted services, so the panel changes only after they have been
  // given time.
  Settle();
  EXPECT_TRUE(LoginToggle()->isOn());
  EXPECT_TRUE(panel->userId.get()->gameObject()->activeSelf());
  EXPECT_EQ(panel->userId.get()->text, "uid-ana");

  // The panel goes while the social helper stays: the next login reaches the others.
  world.Destroy(panelRoot);
  Frames(1);
  // Cleared after the panel is destroyed, so that an error found below comes from the second
  // login.
  log.Clear();
  helper()->Login();
  Settle();
  // One call for each login. The second shows that the removed panel did not stop the event from
  // reaching the others.
  EXPECT_EQ(heard, 2);
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
}

TEST_F(SettingsPanel, ALoggedInSaveWithoutABackendUserLeavesTheIdHidden) {
  kelvash::serialization::SaveData logged;
  logged.userInfo->logged = true;
  // The save says logged in while the backend knows no user. The toggle follows the save, but
  // there is no id to show, so the label must stay off.
  auth->SetCurrentUser(std::nullopt);
  Open(logged);
  EXPECT_TRUE(LoginToggle()->isOn());
  EXPECT_FALSE(panel->userId.get()->gameObject()->activeSelf());
}

TEST_F(SettingsPanel, TheLinksAndTheMailOpenTheSettingsAddresses) {
  Open({});
  panel->OpenLegalLink();
  panel->OpenPrivacyPolicyLink();
  panel->OpenFacebookPage();
  panel->MailTo();
  // The addresses come in the order of the calls, and the mail address has gained its mailto:
  // prefix.
  EXPECT_EQ(links->opened, (std::vector<std::string>{"https://kelvash.example/legal", "https://kelvash.example/privacy",
                                                     "https://facebook.example/kelvash",
                                                     "mailto:help@kelvash.example"}));
}

TEST_F(SettingsPanel, RestartReplaysTheLevelAndKeepsItsProgress) {
  kelvash::serialization::SaveData s;
  s.coins = 345;
  Open(s);
  // One unlocked cell stands for progress in the level; it is saved at once so that the disk holds
  // it before the restart.
  save().getGameData()->unlockedCells->push_back("10");
  ASSERT_TRUE(kelvash::serialization::SaveManager::Instance()->SaveGame(false));
  panel->RestartGame();
  // Gives the curtain and the scene change time to finish.
  Seconds(1.5f);
  EXPECT_EQ(world.activeScene()->name(), "Game");
  EXPECT_EQ(save().coins, 345);
  // The single cell is still there, so the restart loaded the level again without clearing it.
  ASSERT_EQ(save().getGameData()->unlockedCells->size(), 1u);
}

TEST_F(SettingsPanel, RestartPastTheLastLevelOnlyClosesThePanel) {
  kelvash::serialization::SaveData s;
  s.Init(std::string("en"));
  s.getGameData()->level = 2;  // the pack has one level
  Open(s);
  panel->RestartGame();
  Seconds(1.5f);
  // With one level in the pack there is no level 2 to play, so no scene is loaded and the menu
  // stays active.
  EXPECT_EQ(world.activeScene()->name(), "MainMenu");
  EXPECT_FALSE(panelRoot->activeSelf()) << "closed";
}

// The max-level notice in a menu built after the pack loaded (the ready
// channel is not raised again): the widget checks when it starts.
class MaxLevelNotice : public SettingsPanel, public ::testing::WithParamInterface<int> {};

TEST_P(MaxLevelNotice, AMenuLoadedAgainChecksByItself) {
  const int savedLevel = GetParam();  // the pack has one level
  kelvash::serialization::SaveData s;
  s.Init(std::string("en"));
  s.getGameData()->level = savedLevel;
  Open(s);
  // The count so far is kept, so that the test can show the second menu got no ready event and had
  // to check for itself.
  const int raised = readyCount;
  GameObject* notice = nullptr;
  GameObject* play = nullptr;
  // Registered now but built only by LoadSceneNow below, when the start-up is over and the pack is
  // loaded.
  world.RegisterScene("MenuAgain", [&](engine::World& w) {
    notice = w.CreateObject("MaxLevelReached");
    notice->AddComponent<engine::Text>();
    play = w.CreateObject("PlayButton");
    w.CreateObject("Check")->AddComponent<CheckMaxLevel>([&](CheckMaxLevel& c) {
      c.maxLevelText = notice->GetComponent<engine::Text>()->RefTo<engine::Text>();
      c.hideWhenMaxlevel = {RefOf(play)};
    });
  });
  world.LoadSceneNow("MenuAgain");
  Frames(1);
  EXPECT_EQ(readyCount, raised) << "no second ready";
  // With one level, a saved level of 2 shows the notice and hides the play button, while a saved
  // level of 1 does the reverse.
  EXPECT_EQ(notice->activeSelf(), savedLevel > 1);
  EXPECT_EQ(play->activeSelf(), savedLevel == 1);
}

INSTANTIATE_TEST_SUITE_P(Menu, MaxLevelNotice, ::testing::Values(1, 2));

// --- The small widgets ---------------------------------------------------------

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Prefs::Shared().OpenInMemory();
    services::links::SetLinks(links);
  }
  void TearDown() override { services::links::SetLinks(nullptr); }
  // Writes a save with the given locale and level and then starts the game on that directory;
  // `extra` adds the widgets under test.
  void StartWith(const std::string& locale, int level, std::function<void(engine::World&)> extra) {
    kelvash::serialization::SaveData s;
    s.Init(locale);
    s.getGameData()->level = level;
    // The save must lie under the file name that the game looks for in its data directory, or the
    // start would not find the chosen level.
    kelvash::serialization::DataSerializer().Save(dir / "01bdf2e457674.bin", s);
    test::StartGame(world, dir.path(), std::move(extra));
  }
  // Declared before the world, so it is destroyed after it and the directory outlasts the game
  // that uses it.
  test::TempDir dir;
  engine::World world;
  std::shared_ptr<services::links::RecordingLinks> links = std::make_shared<services::links::RecordingLinks>();
};

TEST_F(Widgets, TheLevelLabelReplacesEveryPlaceholder) {
  engine::Text* label = nullptr;
  StartWith("en", 37, [&](engine::World& w) {
    // The label is authored with a translation key, not with the text the player reads.
    label = w.CreateObject("Level")->AddComponent<engine::Text>([](engine::Text& t) { t.text = "level_label"; });
    label->gameObject()->AddComponent<LevelDisplay>([&](LevelDisplay& d) {
      d.textToUpdate = label->RefTo<engine::Text>();
      d.stringTochange = "#n";
    });
  });
  // The translated text holds the placeholder twice, and both places get the level.
  EXPECT_EQ(label->text, "Level 37, yes 37");
  // The key is still known to the widget although the label's text has been replaced.
  EXPECT_EQ(label->gameObject()->GetComponent<LevelDisplay>()->key, "level_label");
}

TEST(FpsDisplayer, RoundsToOneDecimalHalvesToEven) {
  // 0.25, 0.75, 12.25 and 12.75 are exact in binary and so are true halves: 0.25 goes down to 0.2
  // and 0.75 up to 0.8, each to the even digit. The others round to the nearer tenth.
  const std::vector<std::pair<float, std::string>> cases = {
      {60.0f, "60.0"}, {59.96f, "60.0"}, {59.94f, "59.9"}, {0.25f, "0.2"}, {0.35f, "0.3"} /* 0.35f is below .35 */,
      {0.75f, "0.8"},  {12.25f, "12.2"}, {12.75f, "12.8"}, {0.0f, "0.0"},  {144.05f, "144.1"}};
  for (const auto& [fps, text] : cases) EXPECT_EQ(kelvash::helper::FpsDisplayer::FormatReading(fps), text) << fps;
}

TEST(FpsDisplayer, ASteadyRateReadsTheSameValueAtTheReadingRate) {
  struct Case {
    int framesPerSecond;
    std::string reading;
    // A quarter second is 15 frames at 60 a second, which gives 180 / 15 = 12 readings. At 30 it
    // is 7.5 frames, taken as 8, and 90 / 8 leaves 11 whole readings. At 144 it is 36 frames, and
    // 432 / 36 = 12.
    int readingsIn3s;  // a reading every quarter second, in whole frames
  };
  for (const auto& c : std::vector<Case>{{60, "60.0 FPS", 12}, {30, "30.0 FPS", 11}, {144, "144.0 FPS", 12}}) {
    SCOPED_TRACE(c.framesPerSecond);
    engine::World world;
    world.RegisterScene("S", [](engine::World&) {});
    world.LoadSceneNow("S");
    auto* text = world.CreateObject("Fps")->AddComponent<engine::Text>();
    auto* fps = text->gameObject()->AddComponent<kelvash::helper::FpsDisplayer>(
        [&](kelvash::helper::FpsDisplayer& f) { f.txtFps = text->RefTo<engine::Text>(); });
    int readings = 0;
    float last = -1;
    std::vector<std::string> shown;
    const float step = 1.0f / static_cast<float>(c.framesPerSecond);
    for (int i = 0; i < c.framesPerSecond * 3; ++i) {
      world.Step(step);
      // The frame count goes back to zero when a reading is taken, so a zero right after a step
      // marks one.
      if (fps->frameCount == 0) ++readings;
      // Only a reading that differs from the previous value is kept; a rate that drifted later on
      // would add a text and fail the comparison below.
      if (fps->fps != last && fps->frameCount == 0) shown.push_back(text->text);
      last = fps->fps;
    }
    EXPECT_EQ(readings, c.readingsIn3s);
    for (const auto& s : shown) EXPECT_EQ(s, c.reading) << "every reading, not only the first";
    EXPECT_EQ(text->text, c.reading);
  }
}

TEST_F(Widgets, ThePromotedGameShowsItsPictureByLocaleAndOpensItsLink) {
  // Spanish and Portuguese borrow the French picture, and a locale without a picture of its own,
  // such as ru, falls back to English.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"es", "fr"}, {"fr", "fr"}, {"pt", "fr"}, {"de", "de"}, {"it", "it"}, {"ru", "en"}, {"en", "en"}};
  for (const auto& [locale, picture] : cases) {
    SCOPED_TRACE(locale);
    engine::World w2;
    // The system language is French for every case, which is in the link's list and keeps the link
    // shown. The picture must then follow the saved locale alone.
    w2.application().SetSystemLanguage(engine::SystemLanguage::French);
    kelvash::helper::GameLink* link = nullptr;
    kelvash::serialization::SaveData s;
    s.Init(locale);
    test::TempDir data;
    kelvash::serialization::DataSerializer().Save(data / "01bdf2e457674.bin", s);
    test::StartGame(w2, data.path(), [&](engine::World& w) {
      auto* o = w.CreateObject("GameLink");
      auto* image = o->AddComponent<engine::Image>();
      link = o->AddComponent<kelvash::helper::GameLink>([&](kelvash::helper::GameLink& g) {
        g.image = image->RefTo<engine::Image>();
        g.languages = {engine::SystemLanguage::French, engine::SystemLanguage::Spanish};
        g.androidLink = "https://play.example/other-game";
        // Pairs each sprite field with its name, so that the name read back tells which of the
        // four was chosen.
        for (auto [sprite, name] : {std::pair{&g.spriteEn, "en"}, {&g.spriteFr, "fr"}, {&g.spriteDe, "de"},
                                    {&g.spriteIt, "it"}}) {
          *sprite = std::make_shared<engine::Sprite>();
          (*sprite)->name = name;
        }
      });
    });
    // The picture is only of interest while the link is shown, so the case ends here if it is off.
    ASSERT_TRUE(link->gameObject()->activeSelf());
    EXPECT_EQ(link->image.get()->sprite->name, picture);
  }
}

TEST_F(Widgets, APromotedGameForOtherLanguagesIsOffAndOpensNothing) {
  // Set before the game starts, because the link compares the system language with its list during
  // start-up.
  world.application().SetSystemLanguage(engine::SystemLanguage::Russian);
  kelvash::helper::GameLink* link = nullptr;
  StartWith("ru", 1, [&](engine::World& w) {
    link = w.CreateObject("GameLink")->AddComponent<kelvash::helper::GameLink>([](kelvash::helper::GameLink& g) {
      g.languages = {engine::SystemLanguage::French};
      g.androidLink = "https://play.example/other-game";
    });
  });
  EXPECT_FALSE(link->gameObject()->activeSelf());
  EXPECT_TRUE(links->opened.empty());
  // The language decides only whether the object is shown; OpenLink itself opens the address all
  // the same.
  link->OpenLink();  // what a button would do, had it been shown
  EXPECT_EQ(links->opened, std::vector<std::string>{"https://play.example/other-game"});
}

TEST_F(Widgets, TheFirstStartHintShowsOnceAndTheOtherSwitches) {
  StartWith("en", 1, {});
  world.RegisterScene("Menu", [](engine::World& w) {
    auto* hint = w.CreateObject("FirstStartHint");
    // Shows the hint while the preference equals 0 and then stores 1, so the next load of the
    // scene finds 1 and leaves the hint off. The preference outlives the scene, which is what
    // carries this from one visit to the next.
    w.CreateObject("Switch")->AddComponent<PreferenceObjectActivator>([&](PreferenceObjectActivator& p) {
      p.targetObj = RefOf(hint);
      p.settingLabel = "first_start_hint";
      p.intValueCondition = 0;
      p.updateValueAfterCheck = true;
      p.newValue = 1;
    });
    // Both objects are authored off, so they can be found active only if their switches worked.
    // One is switched by a component with OnAwake set, the other by one left at its default.
    auto* early = w.CreateObject("Early");
    early->SetActive(false);
    auto* late = w.CreateObject("Late");
    late->SetActive(false);
    w.CreateObject("OnAwake")->AddComponent<EnableOnStart>([&](EnableOnStart& e) {
      e.OnAwake = true;
      e.ObjectToActivate = RefOf(early);
    });
    w.CreateObject("OnStart")->AddComponent<EnableOnStart>([&](EnableOnStart& e) { e.ObjectToActivate = RefOf(late); });
    auto* keep = w.CreateObject("Jingle");
    // Each load of the scene creates another Jingle, and this component has to see to it that only
    // one remains.
    keep->AddComponent<PersistantObject>();
    w.CreateObject("Version")->AddComponent<engine::Text>()->gameObject()->AddComponent<kelvash::core::VersionDisplayer>();
  });
  // Looks through inactive objects too, because the hint must be found when it is off, and skips
  // those already destroyed by a scene change.
  auto find = [&](const std::string& name) {
    GameObject* found = nullptr;
    world.ForEachObject([&](GameObject& o) {
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    }, true);
    return found;
  };
  auto hintShown = [&] { return find("FirstStartHint")->activeSelf(); };
  // The first visit shows the hint; the three after it show that it does not come back.
  for (int visit = 0; visit < 4; ++visit) {
    SCOPED_TRACE(visit);
    world.LoadSceneNow("Menu");
    world.RunFrames(1);
    EXPECT_EQ(hintShown(), visit == 0);
    EXPECT_TRUE(find("Early")->activeSelf());
    EXPECT_TRUE(find("Late")->activeSelf());
    int jingles = 0;
    // Each living Jingle adds one to the sum, so a leftover copy from an earlier visit would give
    // 2.
    world.ForEachObject([&](GameObject& o) { jingles += o.name() == "Jingle" && !o.IsDestroyed(); }, true);
    EXPECT_EQ(jingles, 1) << "one copy across scene loads";
  }
  EXPECT_EQ(find("Version")->GetComponent<engine::Text>()->text, engine::Application::version());
}

// A backdrop scaled to the world point that lies four screens right and four
// screens up from the screen's bottom-left corner: it covers the whole view
// for any camera, and stays upright.
TEST(FitScreen, ScalesItsObjectToTheWorldPointFourScreensUpAndRight) {
  struct Case {
    engine::Vec2 screen;
    float cameraSize;
    engine::Vec3 cameraAt;
    engine::Vec3 scale;
  };
  // 720 x 1280 points, camera half-height 5: 128 points a unit, so the point
  // (2880, 5120) from the bottom-left is 2520 / 128 right and 4480 / 128 up of
  // the centre.
  const Case cases[] = {
      {{720, 1280}, 5, {0, 0, -10}, {19.6875f, 35, -10}},
      {{720, 1280}, 10, {1, 2, -10}, {1 + 39.375f, 2 + 70, -10}},
      {{1280, 720}, 5, {0, 0, 0}, {4480.0f / 72, 2520.0f / 72, 0}},
  };
  for (const Case& c : cases) {
    engine::World world;
    // The scale follows from the screen size and the camera, so both are in place before the first
    // step.
    world.input().SetScreenSize(c.screen);
    auto* cam = world.CreateObject("Main Camera");
    cam->transform.localPosition = c.cameraAt;
    cam->AddComponent<engine::Camera>([&](engine::Camera& k) { k.orthographicSize = c.cameraSize; });
    auto* backdrop = world.CreateObject("Backdrop");
    backdrop->AddComponent<FitScreen>();
    // One step is enough for the backdrop to take its scale.
    world.Step(1.0f / 60);
    const auto s = backdrop->transform.localScale;
    // In the second case the doubled camera size leaves 64 points a unit, so 2520 / 64 = 39.375 is
    // added to the camera's own x of 1. In the third, 720 points over 10 units make 72 a unit.
    EXPECT_NEAR(s.x, c.scale.x, 1e-3) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(s.y, c.scale.y, 1e-3) << c.screen.x << "x" << c.screen.y;
    // The z scale is the camera's z: -10 in the first two cases and 0 in the third.
    EXPECT_NEAR(s.z, c.scale.z, 1e-3) << c.screen.x << "x" << c.screen.y;
  }
}

}  // namespace
