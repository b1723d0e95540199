#include "engine/services.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/log.h"

namespace engine {

void Services::Add(const char* key, std::function<void()> step) {
  if (key) std::erase_if(steps_, [key](const Step& s) { return s.key == key; });
  steps_.push_back({key, std::move(step)});
}

void Services::Shutdown() {
  // Each step leaves the list before it runs: one that installs or ends
  // something itself finds the list whole, and the end runs once.
  while (!steps_.empty()) {
    auto step = std::move(steps_.back());
    steps_.pop_back();
    try {
      step.run();
    } catch (const std::exception& e) {
      Log::Error(std::string("A service failed while it ended: ") + e.what());
    } catch (...) {
      Log::Error("A service failed while it ended");
    }
  }
}

}  // namespace engine
