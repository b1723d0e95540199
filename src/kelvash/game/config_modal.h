#pragma once
// The settings panel: sound on or off, the login state and user id, the
// legal, privacy and social pages, a mail to the contact address, restart the
// level, back to the menu.
#include <memory>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/setting/game_settings.h"

class GameLoader;

class ConfigModal : public engine::Component {
 public:
  // Authored.
  engine::Ref<GameLoader> gameLoader;
  std::shared_ptr<const kelvash::setting::GameSettings> settings;
  engine::Ref<engine::Text> userId;
  engine::Ref<engine::Toggle> audioToggle;
  engine::Ref<engine::Toggle> loginToggle;

  // Listens for logins (for as long as the panel lives) and sets the toggles.
  void Start() override;

  void VolumeChanged(bool value);
  void OpenLegalLink();
  void OpenPrivacyPolicyLink();
  void OpenFacebookPage();
  void MailTo();
  void RestartGame();
  void ToMainMenu();
  void OnFacebookLoginSuccess();

 private:
  void DisplaUserId();
};
