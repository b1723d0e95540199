#pragma once
// The program's authored scenes.
#include <string>

#include "engine/world.h"

namespace app {

void RegisterScenes(engine::World& world);
// The scene the program opens with.
std::string FirstScene();

}  // namespace app
