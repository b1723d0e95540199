#pragma once
// The program's authored scenes.
#include <optional>
#include <string>

#include "engine/world.h"

namespace app {

// `seed`, when given, seeds the game's own random draws (bought letters).
void RegisterScenes(engine::World& world, std::optional<unsigned> seed = std::nullopt);
// The scene the program opens with.
std::string FirstScene();

}  // namespace app
