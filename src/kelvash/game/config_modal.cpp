/*
 * Fills the settings panel from the save, the audio manager and the signed-in user, and passes its
 * buttons on to other components. Start sets the toggles once; a later login arrives through the
 * social helper's event, which switches the login toggle on and tries to show the user id. A
 * missing manager, loader or settings object turns the action that needs it into nothing.
 */
#include "kelvash/game/config_modal.h"

#include "engine/log.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/ui/modal.h"
#include "services/auth.h"
#include "services/links.h"

namespace {
std::shared_ptr<kelvash::serialization::SaveData> Save() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  return saves ? saves->save() : nullptr;
}
}  // namespace

void ConfigModal::Start() {
  // Bound to this panel: the subscription ends when the panel goes, also
  // when the social helper outlives it.
  if (auto* facebook = kelvash::facebook::FacebookHelper::Instance())
    facebook->OnFacebookLoginSuccess.Connect(*this, [this] { OnFacebookLoginSuccess(); });
  if (auto* toggle = audioToggle.get()) {
    auto* audio = kelvash::audio::AudioManager::Instance();
    // Only a music volume of exactly 1 shows as on, matching the 1 and 0 that VolumeChanged sends;
    // a level in between shows as off.
    toggle->SetIsOnWithoutNotify(audio && audio->GetMusicVolume() == 1.0f);
  }
  const auto save = Save();
  if (auto* toggle = loginToggle.get()) {
    toggle->SetIsOnWithoutNotify(save && save->userInfo->logged);
    // The toggle only displays the login state; the player cannot switch it.
    toggle->interactable = false;
  }
  DisplaUserId();
}

void ConfigModal::DisplaUserId() {
  const auto save = Save();
  if (!save || !save->userInfo->logged) return;
  auto* text = userId.get();
  auto auth = services::auth::Auth();
  if (!text || !auth) return;
  const auto user = auth->CurrentUser();
  if (!user) return;  // logged in the save, nobody signed in: stays hidden
  text->text = user->userId;
  text->gameObject()->SetActive(true);
}

void ConfigModal::OnFacebookLoginSuccess() {
  // Goes on whatever the save says, while the id below still needs the save's logged flag to be
  // set by now.
  if (auto* toggle = loginToggle.get()) toggle->SetIsOnWithoutNotify(true);
  DisplaUserId();
}

void ConfigModal::VolumeChanged(bool value) {
  const float v = value ? 1.0f : 0.0f;
  if (auto* audio = kelvash::audio::AudioManager::Instance()) audio->ChangeVolume(v, v);
}

void ConfigModal::OpenLegalLink() {
  if (settings) services::links::OpenLink(settings->legalLinks);
}
void ConfigModal::OpenPrivacyPolicyLink() {
  if (settings) services::links::OpenLink(settings->privacyPolicyLinkl);
}
void ConfigModal::OpenFacebookPage() {
  if (settings) services::links::OpenLink(settings->facebookPage);
}
void ConfigModal::MailTo() {
  if (settings) services::links::OpenLink("mailto:" + settings->contactEmail);
}

void ConfigModal::RestartGame() {
  // The panel closes even when the check below then refuses to load a level.
  if (auto* modal = gameObject()->GetComponent<Modal>()) modal->Close();
  // Past the pack's last level there is nothing to restart.
  auto* manager = GameManager::Instance();
  if (!manager || !manager->GetCurrentLevel()) return;
  if (auto* loader = gameLoader.get()) loader->PlayGame();
}

void ConfigModal::ToMainMenu() {
  if (auto* loader = gameLoader.get()) loader->ToMainMenu();
}
