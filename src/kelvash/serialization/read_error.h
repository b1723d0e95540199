#pragma once
#include <stdexcept>

namespace kelvash::serialization {

// A save file or JSON text that does not hold a readable record. Every reader
// of outside bytes reports its failures with this and nothing else.
class SaveReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kelvash::serialization
