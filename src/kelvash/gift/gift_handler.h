#pragma once
// The gift panel: a gift at most once per local calendar day, and objects
// switched by whether the player followed the social page and whether
// today's gift is taken.
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::gift {

class GiftHandler : public engine::Component {
 public:
  using Objects = std::vector<engine::Ref<engine::GameObject>>;
  Objects enableWhenGoToStore;
  Objects disableWhenGoToStore;
  Objects enableWhenGiftNotAvailable;
  Objects disableWhenGiftNotAvailable;  // the gift button belongs here

  void Start() override;
  // The gift button, with the gift's amount.
  void DailyRewardClaimed(int amount);

 private:
  void ShowTaken();
};

}  // namespace kelvash::gift
