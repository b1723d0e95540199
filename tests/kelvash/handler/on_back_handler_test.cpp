/*
 * Checks how objects are switched on and off when the Back key goes down. Each test builds a small
 * scene, steps one frame so that its components start, and then feeds a key press through the
 * world's input and steps again. Within a handler the enable list takes effect before the disable
 * list, so an object in both ends up off. Handlers do not use up the press: each one in the scene
 * gets it.
 */
#include "kelvash/handler/on_back_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/world.h"

namespace {

using kelvash::handler::OnBackHandler;

// One row: the panel's state at the start, the lists that name it, whether Back is pressed, and
// the state expected after that frame.
struct BackCase {
  const char* name;
  bool initiallyActive;
  bool inEnable;
  bool inDisable;
  bool backPressed;
  bool expectedActive;
};

class BackKey : public ::testing::TestWithParam<BackCase> {
 protected:
  engine::World world;
};

TEST_P(BackKey, SwitchesOnThenOff) {
  const auto& c = GetParam();
  engine::GameObject* panel = nullptr;
  // panel is captured by reference and stays null until LoadSceneNow runs this builder.
  world.RegisterScene("Game", [&](engine::World& w) {
    panel = w.CreateObject("Panel");
    panel->SetActive(c.initiallyActive);
    // Two handlers act on one press; the second names the panel only when
    // it is in both lists, so the order within one handler decides.
    w.CreateObject("BackHandler")->AddComponent<OnBackHandler>([&](OnBackHandler& h) {
      engine::Ref<engine::GameObject> ref(panel->shared_from_this());
      if (c.inEnable) h.toEnable.push_back(ref);
      if (c.inDisable) h.toDisable.push_back(ref);
      h.toEnable.push_back({});  // a destroyed or unset entry is skipped
    });
    // With both lists empty, this handler sees the same press and must leave the panel as the
    // first one set it.
    w.CreateObject("OtherHandler")->AddComponent<OnBackHandler>();
  });
  world.LoadSceneNow("Game");
  world.Step(1.0f / 60);
  ASSERT_EQ(panel->activeSelf(), c.initiallyActive) << "nothing without the key";

  // BeginFrame drops the presses of the frame before, so it comes ahead of KeyDown; the other way
  // round the press would be lost.
  world.input().BeginFrame();
  if (c.backPressed) world.input().KeyDown(engine::Key::Back);
  world.Step(1.0f / 60);
  EXPECT_EQ(panel->activeSelf(), c.expectedActive);
  // The key counts in its own frame only.
  panel->SetActive(c.initiallyActive);
  // A new frame without KeyDown. If the old press still counted, the panel, just put back to its
  // first state, would switch again.
  world.input().BeginFrame();
  world.Step(1.0f / 60);
  EXPECT_EQ(panel->activeSelf(), c.initiallyActive);
}

// The last argument makes each row's name part of the test name, so the names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, BackKey,
                         ::testing::Values(BackCase{"EnableList", false, true, false, true, true},
                                           BackCase{"DisableList", true, false, true, true, false},
                                           BackCase{"BothListsEndOff", false, true, true, true, false},
                                           BackCase{"BothListsFromOn", true, true, true, true, false},
                                           BackCase{"OtherKeysDoNothing", false, true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackKeyHandlers, EveryHandlerOfTheSceneActsOnTheSamePress) {
  engine::World world;
  engine::GameObject *shop = nullptr, *settings = nullptr, *home = nullptr;
  world.RegisterScene("Game", [&](engine::World& w) {
    shop = w.CreateObject("Shop");
    settings = w.CreateObject("Settings");
    home = w.CreateObject("Home");
    home->SetActive(false);
    auto ref = [](engine::GameObject* o) { return engine::Ref<engine::GameObject>(o->shared_from_this()); };
    // Each handler names different objects, so the three checks at the end hold only if both have
    // acted.
    w.CreateObject("ShopBack")->AddComponent<OnBackHandler>([&](OnBackHandler& h) { h.toDisable = {ref(shop)}; });
    w.CreateObject("SettingsBack")->AddComponent<OnBackHandler>([&](OnBackHandler& h) {
      h.toDisable = {ref(settings)};
      h.toEnable = {ref(home)};
    });
  });
  world.LoadSceneNow("Game");
  world.Step(1.0f / 60);
  world.input().BeginFrame();
  world.input().KeyDown(engine::Key::Back);
  world.Step(1.0f / 60);
  EXPECT_FALSE(shop->activeSelf());
  EXPECT_FALSE(settings->activeSelf());
  EXPECT_TRUE(home->activeSelf());
}

}  // namespace
