#include "kelvash/ui/coins_displayer.h"

#include <string>

#include "kelvash/audio/audio_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace kelvash::ui {

namespace {
constexpr const char* kTag = "CoinsDisplayer";
}

void CoinsDisplayer::Awake() {
  if (auto* marker = toAnimate.get()) initialPosition = marker->transform.localPosition;
  if (manualUpdate) return;
  auto* saves = serialization::SaveManager::Instance();
  if (!saves) return;
  saves_ = saves->RefTo<serialization::SaveManager>();
  saves->OnSaveLoaded.Add(this, &CoinsDisplayer::OnSaveEvent, kTag);
  saves->OnGameSaved.Add(this, &CoinsDisplayer::OnSaveEvent, kTag);
}

void CoinsDisplayer::Start() {
  if (manualUpdate) return;
  if (auto* saves = saves_.get(); saves && saves->GetSavedData()) ChangeDisplayedCoins(saves->GetSavedData()->coins);
}

void CoinsDisplayer::OnDestroy() {
  // Only a manager that is still there; asking for the instance now could
  // make a new one while the scene goes away. Pending delayed updates end
  // with this component.
  if (auto* saves = saves_.get()) {
    saves->OnSaveLoaded.Remove(this, kTag);
    saves->OnGameSaved.Remove(this, kTag);
  }
}

void CoinsDisplayer::OnSaveEvent(std::shared_ptr<serialization::SaveData> save) {
  _save = std::move(save);
  if (waitTimeBeforeUpdate == 0) {
    if (_save) ChangeDisplayedCoins(_save->coins);
    return;
  }
  // Each event has its own delayed update, which shows the total of the
  // moment it runs.
  Invoke(
      [this] {
        if (_save) ChangeDisplayedCoins(_save->coins);
      },
      waitTimeBeforeUpdate, "UpdateCoins");
}

void CoinsDisplayer::ChangeDisplayedCoins(int amount) {
  if (auto* text = textToUpdate.get()) text->text = std::to_string(amount);
}

void CoinsDisplayer::ShowSaved() {
  auto* saves = serialization::SaveManager::Instance();
  if (saves && saves->GetSavedData()) ChangeDisplayedCoins(saves->GetSavedData()->coins);
}

void CoinsDisplayer::AnimateCoinsWon(int amount) {
  auto* marker = toAnimate.get();
  if (!marker) {
    ShowSaved();
    return;
  }
  marker->transform.localPosition = initialPosition;
  marker->SetActive(true);
  if (auto* text = amountwonText.get()) text->text = "+" + std::to_string(amount);
  auto self = RefTo<CoinsDisplayer>();
  engine::tween::MoveLocalY(marker, 0, kGainSeconds).SetEase(engine::Ease::OutQuart).OnComplete([self] {
    auto* me = self.get();
    if (!me) return;
    if (auto* audio = audio::AudioManager::Instance()) audio->PlaySound("coins_collected_many");
    if (auto* m = me->toAnimate.get()) m->SetActive(false);
    me->ShowSaved();
  });
}

}  // namespace kelvash::ui
