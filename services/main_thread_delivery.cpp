/*
 * Queues a callback on the current world's main thread, and drops it unrun when there is no world.
 */
#include "services/internal/main_thread_delivery.h"

#include <utility>

#include "engine/main_thread.h"
#include "engine/world.h"

namespace services {

void DeliverOnMainThread(std::function<void()> fn) {
  if (auto* world = engine::World::CurrentOrNull()) world->mainThread().Post(std::move(fn));
}

}  // namespace services
