#pragma once
// The world's side of routines: scheduling and stepping. Only the engine's own
// files include this; game code starts routines through its component.
#include "engine/fwd.h"
#include "engine/routine.h"

namespace engine::detail {

// Resumes one routine (and its child chain) if its wait is over; true when done.
bool StepRoutine(Routine::Handle h);

struct WorldInternals {
  // Schedules a routine that has run to its first wait; returns its id.
  static int AddRoutine(World& world, Component* owner, Routine::Handle h);
};

}  // namespace engine::detail
