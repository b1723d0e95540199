#pragma once
// A shared reference read and written as one whole value from any thread:
// the ads service's callbacks set and clear it on their own thread while the
// main thread reads it. (The standard library's atomic shared pointer would
// do, but its lock bit is invisible to the thread sanitizer we run under.)
#include <memory>
#include <mutex>
#include <utility>

namespace kelvash::ads {

template <class T>
class AtomicReference {
 public:
  std::shared_ptr<T> load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void store(std::shared_ptr<T> value) {
    std::shared_ptr<T> old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(value_, std::move(value));
    }
  }
  // Clears the reference if it still holds `expected`; true when it did.
  bool clear_if(const std::shared_ptr<T>& expected) {
    std::shared_ptr<T> old;
    std::lock_guard lock(mutex_);
    if (value_ != expected) return false;
    old = std::move(value_);
    value_.reset();
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace kelvash::ads
