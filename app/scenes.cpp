#include "app/scenes.h"

#include "app/showcase_scene.h"

namespace app {

void RegisterScenes(engine::World& world) { world.RegisterScene(kShowcaseSceneName, BuildShowcase); }

std::string FirstScene() { return kShowcaseSceneName; }

}  // namespace app
