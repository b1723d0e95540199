#include "kelvash/ui/coin_collect_animation.h"

#include <memory>
#include <string>

#include "engine/tween.h"
#include "kelvash/audio/audio_manager.h"

namespace kelvash::ui {

void CoinCollectAnimation::Start() {
  count = 0;
  auto* target = destination.get();
  if (!target) return;
  // The destination's place as laid out now: a counter on the canvas moves
  // the coins in canvas units, so they end where the player sees it.
  const engine::Vec3 to = target->position();
  auto self = RefTo<CoinCollectAnimation>();
  for (size_t i = 0; i < coins.size(); ++i) {
    auto* image = coins[i].get();
    if (!image) continue;
    engine::Ref<engine::GameObject> coin(image->gameObject()->shared_from_this());
    engine::tween::Move(coin.get(), to, static_cast<float>(i + 1) * kSecondsPerCoin)
        .SetEase(engine::Ease::InOutSine)
        .OnComplete([self, coin] {
          if (auto* me = self.get())
            if (auto* c = coin.get()) me->Landed(c);
        });
  }
}

void CoinCollectAnimation::Landed(engine::GameObject* coin) {
  ++count;
  coin->SetActive(false);
  if (auto* text = counterToUpdate.get()) text->text = "+" + std::to_string(count + kCounterBase);
  if (auto* audio = audio::AudioManager::Instance()) audio->PlaySound("coin_collected");
}

}  // namespace kelvash::ui
