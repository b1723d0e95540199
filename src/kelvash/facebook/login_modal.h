#pragma once
// The login and restore screen: a login button, a restore button, and groups
// of scene objects switched on and off to show the state (logged in or not,
// login failed, restore succeeded, restore failed). What the groups hold is
// scene content.
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::facebook {
class FacebookHelper;
}
namespace kelvash::serialization {
class DatabaseManager;
}

class LoginModal : public engine::Component {
 public:
  using Group = std::vector<engine::Ref<engine::GameObject>>;

  // Scene-authored. With `activated` false the screen subscribes to nothing
  // and never changes its objects (its buttons still work).
  bool activated = false;
  Group enableIfLogged;
  Group disableIfLogged;
  Group enableIfLoginError;
  Group disableIfLoginError;
  Group enableIfRestoreSuccess;
  Group disableIfRestoreSuccess;
  Group enableIfRestoreError;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

  // Buttons.
  void Login();
  void RestoreData();

 private:
  void Refresh();
  void OnLoginSuccess();
  void OnLoginError();
  void OnRestoreSuccess(const kelvash::serialization::Text& json);
  void OnRestoreError();

  // The managers subscribed to.
  engine::Ref<kelvash::facebook::FacebookHelper> helper_;
  engine::Ref<kelvash::serialization::DatabaseManager> cloud_;
};
