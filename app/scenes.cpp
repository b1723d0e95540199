#include "app/scenes.h"

#include "engine/graphics.h"

namespace app {

void RegisterScenes(engine::World& world) {
  world.RegisterScene("Showcase", [](engine::World& w) {
    auto* camera = w.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>();
  });
}

std::string FirstScene() { return "Showcase"; }

}  // namespace app
