#pragma once
// An empty "MainMenu" scene, for tests whose code goes home to the menu
// without needing anything on it.
#include "engine/world.h"

namespace test {

inline void RegisterMenuStub(engine::World& world) {
  world.RegisterScene("MainMenu", [](engine::World&) {});
}

}  // namespace test
