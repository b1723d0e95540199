#pragma once
// The invitation button: logs the player in, or once logged in opens the
// social network's friend finder. Remote configuration decides whether the
// button exists at all.
#include <optional>
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "services/social.h"

class FacebookInvite : public engine::Component {
 public:
  // Scene-authored: names the button's current action.
  engine::Ref<engine::Text> label;

  void Awake() override;
  void Start() override;

  // Bound to the button.
  void OpenFacebookInvite();

 private:
  void RefreshLabel();
  void OnFriendFinderResult(const std::optional<services::social::FriendFinderResult>& result);
};
