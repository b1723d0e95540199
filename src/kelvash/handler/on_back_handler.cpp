#include "kelvash/handler/on_back_handler.h"

#include "engine/input.h"
#include "engine/world.h"

namespace kelvash::handler {

void OnBackHandler::Update() {
  if (!world().input().backKeyDown()) return;
  // Switched on first, so an object in both lists ends switched off.
  for (auto& object : toEnable)
    if (auto* o = object.get()) o->SetActive(true);
  for (auto& object : toDisable)
    if (auto* o = object.get()) o->SetActive(false);
}

}  // namespace kelvash::handler
