#include "app/service_dialogs.h"

#include "app/ui_authoring.h"
#include "engine/world.h"
#include "kelvash/localization/localization_manager.h"
#include "services/dialog_look.h"

namespace app {

void InstallServiceDialogLook() {
  services::dialogs::Look look;
  look.dim = palette::kDim;
  look.card = palette::kPanel;
  look.row = palette::kRow;
  look.accent = palette::kGold;
  look.accentInk = palette::kInk;
  look.text = palette::kWhite;
  look.soft = palette::kSoft;
  look.backdrop = palette::kBackground;
  look.rounded = ShapeSprite(Shape::Rounded);
  look.translate = [](const std::string& key) -> std::string {
    // Before the save has chosen the tables there is nothing to say in the
    // player's language yet: the dialog keeps its own words.
    // Looked for, never made: a world without the game's managers (a tool,
    // a test of one service) gets the dialog's own words.
    auto* world = engine::World::CurrentOrNull();
    auto* localization = world ? world->FindObjectOfType<kelvash::localization::LocalizationManager>() : nullptr;
    if (!localization || !localization->currentTrans) return {};
    return localization->translate(key);
  };
  services::dialogs::SetLook(std::move(look));
}

}  // namespace app
