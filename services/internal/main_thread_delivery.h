#pragma once
// Hands a service's completion to the main thread of the world that asked,
// as the backend suite promises its callers.
#include <functional>

namespace services {

// Call on the main thread of the current world. `fn` runs in that world's
// next drain of its main-thread queue, and not at all when the world has
// ended by then. Without a current world `fn` is dropped.
void DeliverOnMainThread(std::function<void()> fn);

}  // namespace services
