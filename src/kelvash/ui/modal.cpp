/*
 * Animates a panel in when its object is enabled and out on Close, switching the object off when
 * the closing tween ends. Both directions share the two tween handles, so each first cancels what
 * the other left running.
 */
#include "kelvash/ui/modal.h"

#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/analytics_manager.h"

void Modal::StopAnimation() {
  // A panel switched on again while it was closing must not be switched off
  // by the close it interrupted.
  for (auto* t : {&fade_, &scale_})
    if (t->IsRunning()) world().tweens().Cancel(t->id());
  fade_ = {};
  scale_ = {};
}

void Modal::OnEnable() {
  StopAnimation();
  // The content is optional; without it the background still fades.
  auto* content = _content.get();
  // Growth restarts from nothing, even if a close was interrupted halfway.
  if (content) content->transform.localScale = {0, 0, 0};
  fade_ = engine::tween::Alpha(gameObject(), kBackgroundAlpha, kOpenSeconds).SetEase(engine::Ease::OutSine);
  if (content) scale_ = engine::tween::Scale(content, {1, 1, 1}, kOpenSeconds).SetEase(engine::Ease::OutSine);
  if (!_openEventName.empty())
    if (auto* analytics = kelvash::firebase::AnalyticsManager::Instance()) analytics->LogEvent(_openEventName);
  if (auto* audio = kelvash::audio::AudioManager::Instance()) audio->PlaySound("swipe");
}

void Modal::Close() {
  StopAnimation();
  engine::Ref<engine::GameObject> root(gameObject()->shared_from_this());
  auto switchOff = [root] {
    if (auto* o = root.get()) o->SetActive(false);
  };
  fade_ = engine::tween::Alpha(gameObject(), 0, kCloseSeconds).SetEase(engine::Ease::InSine);
  if (auto* content = _content.get()) {
    // One tween alone carries switchOff: the content's if there is content, otherwise the fade.
    // Both last 0.2 s.
    scale_ = engine::tween::Scale(content, {0, 0, 0}, kCloseSeconds).SetEase(engine::Ease::InSine).OnComplete(switchOff);
  } else {
    fade_.OnComplete(switchOff);
  }
}
