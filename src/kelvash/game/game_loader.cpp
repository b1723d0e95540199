#include "kelvash/game/game_loader.h"

#include <algorithm>

#include "kelvash/game/game_manager.h"

namespace {

void SetAlpha(engine::GameObject& object, float alpha) {
  if (auto* graphic = object.GetComponent<engine::Graphic>()) graphic->color.a = alpha;
}

float Alpha(const engine::GameObject& object) {
  auto* graphic = object.GetComponent<engine::Graphic>();
  return graphic ? graphic->color.a : 0;
}

}  // namespace

engine::GameObject* GameLoader::curtain() const {
  auto* slider = Slider.get();
  return slider ? slider->gameObject() : nullptr;
}

void GameLoader::Awake() {
  // Covered from the scene's first drawn frame, before Start begins the lift.
  if (!gameScene) return;
  if (auto* object = curtain()) {
    object->SetActive(true);
    SetAlpha(*object, 1);
  }
}

void GameLoader::Start() {
  if (!gameScene) return;
  auto* object = curtain();
  if (!object) return;
  object->SetActive(true);
  SetAlpha(*object, 1);
  engine::Ref<engine::GameObject> lifted(object->shared_from_this());
  lifting_ = engine::tween::Alpha(object, 0, kFadeSeconds).SetEase(engine::Ease::InOutSine).OnComplete([lifted] {
    if (auto* o = lifted.get()) o->SetActive(false);
  });
}

void GameLoader::PlayGame() { StartAnimation("game"); }

void GameLoader::ToMainMenu() { StartAnimation("home"); }

void GameLoader::StartAnimation(const std::string& action) {
  auto* object = curtain();
  if (!object) return;
  // The curtain is already on its way down: that transition changes the scene.
  if (closing_.IsRunning()) return;
  // A lift under way would switch the curtain off under this fade: it stops
  // here, and the fade goes on from the alpha the curtain has reached, at the
  // pace of a whole fade.
  const bool shown = object->activeSelf();
  lifting_.Kill();
  const float from = shown ? std::clamp(Alpha(*object), 0.0f, 1.0f) : 0.0f;
  object->SetActive(true);
  SetAlpha(*object, from);
  closing_ = engine::tween::Alpha(object, 1, kFadeSeconds * (1 - from))
                 .SetEase(engine::Ease::InOutSine)
                 .OnComplete([action] {
                   // The manager outlives the scene; the loader may not.
                   auto* manager = GameManager::Instance();
                   if (!manager) return;
                   if (action == "game") {
                     manager->Play();
                   } else if (action == "home") {
                     manager->ToMainMenu();
                   }
                 });
}
