#pragma once
// A weak reference to a scene object or component. A destroyed target reads as
// none, so a component that keeps a reference never follows a dangling pointer.
#include <memory>

namespace engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.weak()) {}

  // The target, or nullptr when unset or destroyed.
  T* get() const {
    auto p = ptr_.lock();
    if (!p || p->IsDestroyed()) return nullptr;
    return p.get();
  }
  std::shared_ptr<T> lock() const {
    auto p = ptr_.lock();
    if (!p || p->IsDestroyed()) return nullptr;
    return p;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  const std::weak_ptr<T>& weak() const { return ptr_; }
  void reset() { ptr_.reset(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  std::weak_ptr<T> ptr_;
};

}  // namespace engine
