#pragma once
// The first scene's core services, as the scene's author sets them up: the
// localization manager with the translation tables, the game manager, and the
// save manager, whose creation then runs the start-up chain.
#include <functional>

#include "engine/world.h"

class GameManager;

namespace app {

// Call inside a scene builder. The managers survive scene changes, so a
// later build of the same scene finds them and authors nothing: a second
// save manager would load the file again and restart the chain. A
// translation table or a settings file that cannot be read is an error line
// and its defaults; start-up goes on.
// `authorGameManager` sets the game manager's scene fields (its play-state
// variable, its ready channel) before its creation runs.
void AuthorCoreServices(engine::World& world, const std::function<void(GameManager&)>& authorGameManager = {});

}  // namespace app
