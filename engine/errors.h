#pragma once
// Errors the engine layer raises for scene content that is not wired up.
#include <stdexcept>
#include <string>

namespace engine {

// An authored field that a component needs was left empty.
class MissingReferenceError : public std::runtime_error {
 public:
  explicit MissingReferenceError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace engine
