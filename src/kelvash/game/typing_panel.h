#pragma once
// The letter buttons and the hint line of the selected word.
#include <memory>
#include <vector>

#include "engine/channel.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/core/reward_type_response.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/field_cell.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/typing_button.h"

class TypingPanel : public engine::Component {
 public:
  void Start() override;

  // Listeners.
  void OnWordChanged();
  void OnWordFound();
  void OnChoiceClicked(TypingButton* button);
  void OnFieldCellRemoved(FieldCell* fieldCell);
  void OnRewardUnlocked(const kelvash::ads::RewardTypeResponse& response);
  void RefreshHintUi(bool playRewardAnimation);

  // Authored.
  std::shared_ptr<kelvash::core::TypingButtonGameEvent> TypingButtonClickedEvent;
  engine::Ref<engine::Text> HintText;
  engine::Ref<engine::GameObject> UnlockHintbutton;
  std::shared_ptr<kelvash::core::LevelDataVariable> LevelDataVariable;
  std::vector<engine::Ref<engine::GameObject>> HideWhenWordSelected;
  std::vector<engine::Ref<engine::GameObject>> ShowWhenWordSelected;

  std::vector<TypingButton*> TypingButtons;  // filled at start, in hierarchy order
  std::vector<TypingButton*> _usedButtons;

 private:
  void RefreshTypingButtons();
  // Each row of shown buttons centred where the whole row sits.
  void CentreRows(std::size_t shown);
  std::vector<engine::Vec2> authoredPlaces_;  // each button's anchored position as authored
  void ShowSelectionObjects(bool selected);
  GameData* state() const;
};
