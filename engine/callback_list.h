#pragma once
// A component's own multicast list of callbacks, like a button's onClick or the
// save manager's OnSaveLoaded: members run in the order they subscribed, and
// only the owning class calls the list (see engine/signal.h for the rules while
// a call is under way).
#include "engine/signal.h"

namespace engine {

template <class Owner, class... Args>
using CallbackList = Signal<Owner, CallOrder::OldestFirst, Args...>;

}  // namespace engine
