#pragma once
// The player's coin total on screen, with a short "+N" marker for coins won.
// A following counter shows each saved total by itself (after an optional
// delay); a manual one is changed only by its owner (the end panel).
#include <memory>

#include "engine/graphics.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization {
class SaveManager;
}

namespace kelvash::ui {

class CoinsDisplayer : public engine::Component {
 public:
  static constexpr float kGainSeconds = 1.0f;

  // Authored.
  engine::Ref<engine::Text> textToUpdate;
  engine::Ref<engine::GameObject> toAnimate;  // may be absent
  engine::Ref<engine::Text> amountwonText;
  float waitTimeBeforeUpdate = 0;
  bool manualUpdate = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Shows `amount` as the total, whatever the save holds.
  void ChangeDisplayedCoins(int amount);
  // Raises the "+amount" marker, then shows the saved total of that moment.
  void AnimateCoinsWon(int amount);

 private:
  void OnSaveEvent(std::shared_ptr<serialization::SaveData> save);
  void ShowSaved();

  std::shared_ptr<serialization::SaveData> _save;
  engine::Vec3 initialPosition{};
  engine::Ref<serialization::SaveManager> saves_;  // the manager subscribed to
};

}  // namespace kelvash::ui
