/*
 * Finds the current world's main camera and times particle bursts on the world's clock.
 */
#include "engine/graphics.h"

#include "engine/world.h"

namespace engine {

Camera* Camera::main() {
  auto* world = World::CurrentOrNull();
  return world ? world->mainCamera() : nullptr;
}

void ParticleBurst::Play() { startedAt = world().time().time; }

bool ParticleBurst::isPlaying() const {
  // A negative startedAt means not played yet; the object is checked before its world is asked for
  // the time.
  return startedAt >= 0 && gameObject() && world().time().time - startedAt < lifetime;
}

}  // namespace engine
