#pragma once
// One run of the game without a level pack: the first scene's core managers
// (localization in English, the game manager, sound with an "unlock"
// sound, the save manager over `data`)
// and whatever `extra` adds, started and run for a few frames.
#include <filesystem>
#include <functional>

#include "engine/world.h"
#include "kelvash/serialization/save_manager.h"

namespace test {

kelvash::serialization::SaveManager* StartGame(engine::World& world, const std::filesystem::path& data,
                                               std::function<void(engine::World&)> extra = {});

}  // namespace test
