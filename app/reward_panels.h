#pragma once
// The panels of the shop, the daily rewards, the gift and the settings, the
// buttons that open them, and the menu's small widgets. Each is a named part
// that the scenes place; the panels are Modals that open when their root is
// switched on.
#include <memory>
#include <string>

#include "app/ui_authoring.h"
#include "engine/channel.h"
#include "engine/graphics.h"
#include "engine/world.h"

class ConfigModal;
class GameLoader;
class Modal;

namespace kelvash::setting {
class GameSettings;
}

namespace app {

// Draws a toggle's state: its image gold and "On" when on, dim and "Off" when off, in the player's language.
class ToggleLook : public engine::Component {
 public:
  engine::Ref<engine::Toggle> toggle;
  engine::Ref<engine::Image> image;
  engine::Ref<engine::Text> label;
  void Update() override;
};

struct RewardPanels {
  Modal* shop = nullptr;
  Modal* dailyRewards = nullptr;
  Modal* gift = nullptr;
  Modal* settings = nullptr;
  ConfigModal* config = nullptr;
};

struct PanelButtonsDef {
  Box shop{};           // the "+" beside the coin counter
  Box settings{};
  Box dailyRewards{};
  Box gift{};
};

// The four panels on `canvas`, under whatever comes later (the curtain). The
// shop lists the installed store's packs. `firebaseInitialzed` refreshes the
// shop's badges when the remote values arrive.
RewardPanels AuthorRewardPanels(engine::World& w, engine::GameObject* canvas,
                                std::shared_ptr<const kelvash::setting::GameSettings> settings,
                                const std::shared_ptr<engine::BoolEventChannel>& firebaseInitialzed);

// "ShopButton", "SettingsButton", "DailyRewardsButton" and "GiftButton" on
// `parent`, each opening its panel.
void AuthorPanelButtons(engine::World& w, engine::GameObject* parent, const RewardPanels& panels,
                        const PanelButtonsDef& def);

// The settings panel restarts and goes home through the scene's curtain.
void ConnectSettings(const RewardPanels& panels, GameLoader* loader);

// The frame counter of development builds, top left.
void FrameCounter(engine::World& w, engine::GameObject* canvas);

// The menu's promoted game, for the languages it exists in.
void PromotedGame(engine::World& w, engine::GameObject* canvas, const Box& box);

// A hint shown on the very first start only.
void FirstStartHint(engine::World& w, engine::GameObject* canvas, const Box& box);

}  // namespace app
