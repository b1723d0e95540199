/*
 * Registers the showcase and the game scenes with the world; the game scenes are given one assets
 * object carrying the seed.
 */
#include "app/scenes.h"

#include "app/game_scenes.h"
#include "app/showcase_scene.h"

namespace app {

void RegisterScenes(engine::World& world, std::optional<unsigned> seed) {
  world.RegisterScene(kShowcaseSceneName, BuildShowcase);
  auto assets = std::make_shared<GameAssets>();
  assets->seed = seed;
  RegisterGameScenes(world, std::move(assets));
}

std::string FirstScene() { return kMainMenuScene; }

}  // namespace app
