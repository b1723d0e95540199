#pragma once
// A row of coins that fly into a destination (the coin counter) when the
// object first runs: all start together and land 0.3 s apart, each landing
// counting the "+N" label up.
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::ui {

class CoinCollectAnimation : public engine::Component {
 public:
  static constexpr float kSecondsPerCoin = 0.3f;
  // The counter starts above the landed coins: the first to land shows "+6".
  static constexpr int kCounterBase = 5;

  // Authored.
  engine::Ref<engine::Text> counterToUpdate;
  std::vector<engine::Ref<engine::Image>> coins;
  engine::Ref<engine::GameObject> destination;

  int count = 0;

  void Start() override;

 private:
  void Landed(engine::GameObject* coin);
};

}  // namespace kelvash::ui
