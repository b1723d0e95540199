#pragma once
// The update prompt: when remote configuration is ready, compares the version
// announced in "version_infos" with the app's own and shows the prompt for a
// newer one; a forced update also hides the prompt's close control.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/setting/game_settings.h"

namespace kelvash::update {

class UpdateModalActivator : public engine::Component {
 public:
  // Scene-authored.
  std::shared_ptr<const setting::GameSettings> settings;
  std::vector<engine::Ref<engine::GameObject>> activateIfNewVersion;
  std::vector<engine::Ref<engine::GameObject>> disableWhenForceUpdate;

  // Listens to the remote configuration's ready channel.
  void OnRemoteConfigInitialised(bool loaded);
  // The prompt's update button: opens the store page.
  void GoToStore();

  // The update check against `appVersion` (OnRemoteConfigInitialised passes
  // the app's own), part by part. A value that is missing or unreadable, or a
  // version that is not digits and dots, shows nothing. Returns whether the
  // prompt showed.
  bool CheckAgainst(std::string_view appVersion);
};

}  // namespace kelvash::update
