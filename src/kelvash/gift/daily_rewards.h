#pragma once
// The daily-rewards panel: the player's run of consecutive days, one slot per
// day, each claimable once for its coins.
#include <memory>
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::gift {

class DayReward : public engine::Component {
 public:
  // Authored.
  int amount = 0;
  engine::Ref<engine::Text> amountTxt;
  engine::Ref<engine::GameObject> successImage;
  engine::Ref<engine::GameObject> claimButton;
  // Bound by the panel.
  std::shared_ptr<serialization::DailyRewardSaveData> dayData;

  void Start() override;
  void Init(std::shared_ptr<serialization::DailyRewardSaveData> day);
  void ClaimReward();
};

class DailyRewards : public engine::Component {
 public:
  std::shared_ptr<serialization::SaveData> _saveData;
  std::vector<engine::Ref<DayReward>> rewards;

  // Finds the slots, brings the run up to today (saving when it changed) and
  // binds the run's days to the slots.
  void Start() override;
  void Refresh();
};

}  // namespace kelvash::gift
