#pragma once
// The account part of the "MainMenu" scene: the login and restore screen
// (log in, restore the cloud save, and a message per outcome) and the
// friend-invitation button, with the managers they talk to.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world.h"

namespace app {

// "Logged in as ..." with the account's e-mail, or its user id when it has
// none, from the live save record; plain "Logged in" when the record names
// neither.
class AccountName : public engine::Component {
 public:
  engine::Ref<engine::Text> text;
  void Update() override;
};

// What AccountName shows for that e-mail and user id, in the current language.
std::string LoggedInText(const std::string& email, const std::string& userId);

// Authors the account screen and the invitation button under `canvas`, and
// the cloud save (once per program) and social login managers.
void AuthorAccountScreens(engine::World& w, engine::GameObject* canvas);

}  // namespace app
