#include "app/scenes.h"

#include "app/game_scenes.h"
#include "app/showcase_scene.h"

namespace app {

void RegisterScenes(engine::World& world) {
  world.RegisterScene(kShowcaseSceneName, BuildShowcase);
  RegisterGameScenes(world, std::make_shared<GameAssets>());
}

std::string FirstScene() { return kMainMenuScene; }

}  // namespace app
