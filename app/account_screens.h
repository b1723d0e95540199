#pragma once
// The account part of the "MainMenu" scene: the login and restore screen
// (log in, restore the cloud save, and a message per outcome) and the
// friend-invitation button, with the managers they talk to.
#include "engine/world.h"

namespace app {

// Authors the account screen and the invitation button under `canvas`, and
// the cloud save (once per program) and social login managers.
void AuthorAccountScreens(engine::World& w, engine::GameObject* canvas);

}  // namespace app
