#pragma once
// Hand-off from worker threads to the frame loop: workers post, the world
// drains the queue at the start of every frame, on the main thread.
#include <functional>

namespace engine {

class MainThreadQueue {
 public:
  static void Post(std::function<void()> fn);
  // Runs everything posted so far; what those calls post waits for the next drain.
  static void Drain();
};

}  // namespace engine
