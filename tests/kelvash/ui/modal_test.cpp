/*
 * Plays a modal panel through opening, closing and reopening in simulated frames, and checks its
 * dimming, its scale, its sound and its analytics event. The fixture builds a scene with an audio
 * manager and one panel that is switched off; activating the panel opens it, and Close runs the
 * animation back before the panel is switched off. Build must come first in each test, since it
 * creates the scene and sets the pointers that the helpers read. The expected values halfway
 * through are computed from the sine easing curves rather than taken from the modal.
 */
#include "kelvash/ui/modal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kPi = 3.14159265358979f;

// A scene with the sound service and one panel: a dimmed background on the
// root object, the content as its child, switched off as authored.
class ModalTest : public ::testing::Test {
 protected:
  void Build(const std::string& eventName) {
    // Preferences are kept in memory, so a volume stored on the machine or by another test has no
    // influence here.
    engine::Prefs::Shared().OpenInMemory();
    services::SetAnalytics(analytics);
    world.RegisterScene("Game", [&](engine::World& w) {
      auto mixer = std::make_shared<engine::AudioMixer>();
      auto sfx = std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"});
      mixer->groups = {sfx};
      w.CreateObject("AudioManager")->AddComponent<kelvash::audio::AudioManager>([&](kelvash::audio::AudioManager& m) {
        m.mixer = mixer;
        kelvash::audio::Sound swipe;
        swipe.name = "swipe";
        swipe.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"swipe", "sounds/swipe.wav"});
        m.sounds = {swipe};
      });
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      panel = w.CreateObject("ShopModal", canvas);
      panel->AddComponent<engine::RectTransform>();
      panel->AddComponent<engine::Image>([](engine::Image& i) { i.color = {0, 0, 0, 0}; });
      content = w.CreateObject("Content", panel);
      content->AddComponent<engine::RectTransform>();
      modal = panel->AddComponent<Modal>([&](Modal& m) {
        // The content is a separate child because it alone is scaled, while the root's image only
        // changes its alpha.
        m._content = engine::Ref<engine::GameObject>(content->shared_from_this());
        m._openEventName = eventName;
      });
      // Switched off before the test takes over, so the opening is started by the test's own
      // SetActive(true).
      panel->SetActive(false);
    });
    world.LoadSceneNow("Game");
  }
  // The analytics service is shared by the process, so the recording one is removed after each
  // test.
  void TearDown() override { services::SetAnalytics(nullptr); }

  float alpha() const { return panel->GetComponent<engine::Image>()->color.a; }
  float scale() const { return content->transform.localScale.x; }
  int swipes() {
    auto* audio = kelvash::audio::AudioManager::Instance();
    return audio->sounds.front().source->playCount();
  }
  // Rounds to the nearest whole number of frames: 0.15 s is 9 frames, and a quotient of 8.9999 cut
  // down to an integer would run only 8.
  void Seconds(float s) { world.RunFrames(static_cast<int>(std::lround(s / kDt)), kDt); }

  engine::World world;
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  engine::GameObject* panel = nullptr;
  engine::GameObject* content = nullptr;
  Modal* modal = nullptr;
};

struct OpenCase {
  const char* name;
  const char* eventName;
  std::vector<std::string> eventsPerOpen;
};

class ModalOpenClose : public ModalTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ModalOpenClose, OpensDimmedAndGrownClosesAndReopensFromZero) {
  const auto& c = GetParam();
  Build(c.eventName);
  std::vector<std::string> events;
  // The second round shows that closing leaves the panel fit to open again, with the event and the
  // sound repeated.
  for (int open = 1; open <= 2; ++open) {
    SCOPED_TRACE("opening " + std::to_string(open));
    panel->SetActive(true);
    EXPECT_FLOAT_EQ(scale(), 0) << "the content starts from nothing";
    EXPECT_FLOAT_EQ(alpha(), 0) << "closed panels are left transparent";
    // The expected list grows with each opening, because the recorder keeps the events of the
    // earlier one.
    events.insert(events.end(), c.eventsPerOpen.begin(), c.eventsPerOpen.end());
    EXPECT_EQ(analytics->EventNames(), events);
    EXPECT_EQ(swipes(), open);

    Seconds(0.15f);
    // Half of the 0.3 s opening: out-sine has covered sin(45°), about 0.707 of the way.
    const float outSineHalf = std::sin(kPi / 4);
    EXPECT_NEAR(alpha(), Modal::kBackgroundAlpha * outSineHalf, 0.01f);
    EXPECT_NEAR(scale(), outSineHalf, 0.01f);
    // 0.35 s in all, just past the end of the opening, so the final values are exact.
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(alpha(), Modal::kBackgroundAlpha);
    EXPECT_FLOAT_EQ(scale(), 1);

    modal->Close();
    Seconds(0.1f);
    EXPECT_TRUE(panel->activeSelf()) << "still closing";
    // Half of the 0.2 s closing: in-sine has covered 1 - cos(45°), about 0.293, so some 0.707 of
    // the alpha and the scale are left.
    const float inSineHalf = 1 - std::cos(kPi / 4);
    EXPECT_NEAR(alpha(), Modal::kBackgroundAlpha * (1 - inSineHalf), 0.01f);
    EXPECT_NEAR(scale(), 1 - inSineHalf, 0.01f);
    Seconds(0.15f);
    EXPECT_FALSE(panel->activeSelf()) << "switched off when the content has shrunk";
    EXPECT_NEAR(alpha(), 0, 1e-5f);
    EXPECT_NEAR(scale(), 0, 1e-5f);
    EXPECT_EQ(swipes(), open) << "closing is silent";
  }
  // Compared once more after the last close, which must not have sent an event.
  EXPECT_EQ(analytics->EventNames(), events);
}

INSTANTIATE_TEST_SUITE_P(EventNames, ModalOpenClose,
                         ::testing::Values(OpenCase{"Named", "open_shop", {"open_shop"}},
                                           OpenCase{"Unnamed", "", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalTest, SwitchedOffAndOnWhileClosingItStaysOpen) {
  Build("open_shop");
  panel->SetActive(true);
  Seconds(0.5f);
  modal->Close();
  Seconds(0.1f);
  // The switch comes halfway through the closing, while its animation still has the panel's
  // deactivation ahead of it.
  panel->SetActive(false);
  panel->SetActive(true);
  // Long enough for both the interrupted close and the new opening to have ended.
  Seconds(0.5f);
  EXPECT_TRUE(panel->activeSelf()) << "the interrupted close must not switch the reopened panel off";
  EXPECT_FLOAT_EQ(scale(), 1);
  EXPECT_FLOAT_EQ(alpha(), Modal::kBackgroundAlpha);
}

TEST_F(ModalTest, APanelAuthoredOnOpensWithTheScene) {
  Build("");
  world.RegisterScene("Menu", [&](engine::World& w) {
    // The fixture's pointers are moved to the new scene's objects, so that alpha() and scale()
    // read this panel and not the one from Build.
    panel = w.CreateObject("Panel");
    panel->AddComponent<engine::Image>([](engine::Image& i) { i.color = {0, 0, 0, 0.8f}; });
    content = w.CreateObject("Content", panel);
    panel->AddComponent<Modal>([&](Modal& m) { m._content = engine::Ref<engine::GameObject>(content->shared_from_this()); });
  });
  world.LoadSceneNow("Menu");
  // Nothing has called SetActive here: loading the scene with the panel on is enough to begin the
  // opening.
  EXPECT_FLOAT_EQ(scale(), 0);
  Seconds(0.35f);
  EXPECT_FLOAT_EQ(scale(), 1);
  EXPECT_FLOAT_EQ(alpha(), Modal::kBackgroundAlpha) << "from the authored alpha down to the dimming";
}

}  // namespace
