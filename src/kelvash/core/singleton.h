#pragma once
// Base of every manager: one scene component of its type per process, reached
// through Instance(): the one a scene's builder added (adding a manager
// registers it with the world under its type), or one created on first use.
// T declares `static constexpr std::string_view kTypeName` with its full,
// dot-separated type name ("kelvash.serialization.SaveManager").
#include <mutex>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace kelvash::core {

template <class T>
class Singleton : public engine::Component {
 public:
  // The kind the world registers it under (see engine::GameObject::AddComponent).
  using RegisteredAs = T;

  static T* Instance() {
    auto& s = State();
    if (s.applicationIsQuitting) return nullptr;
    std::lock_guard lock(s.lock);  // released on every way out, failures included
    T* current = s.instance.get();
    if (!current) {
      auto& world = engine::World::Current();
      auto found = world.template Registered<T>();
      current = found.empty() ? nullptr : found.front();
      if (found.size() > 1) {
        engine::Log::Error(
            "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the "
            "scene might fix it.");
      } else if (!current) {
        auto* object = world.CreateObject("New Game Object");
        current = object->template AddComponent<T>();
        object->SetName("(singleton) " + std::string(T::kTypeName));
        engine::Log::Info("[Singleton] An instance of " + std::string(T::kTypeName) +
                          " is needed in the scene, so '" + object->ToString() + "' was created.");
      }
      s.instance = current ? current->template RefTo<T>() : engine::Ref<T>();
    }
    return current;
  }

  static bool applicationIsQuitting() { return State().applicationIsQuitting; }

  std::string TypeName() const override { return std::string(T::kTypeName); }

  // The destroy step.
  void OnDestroy() override {
    if (IsPersistentObject()) State().applicationIsQuitting = true;
  }

 protected:
  static bool IsPersistentObject() {
    T* held = State().instance.get();
    if (!held || !held->gameObject()) return false;
    return (held->gameObject()->hideFlags & engine::DontSave) == engine::DontSave;
  }

 private:
  struct StaticState {
    std::recursive_mutex lock;
    engine::Ref<T> instance;
    bool applicationIsQuitting = false;
  };
  static StaticState& State() {
    static StaticState state;
    return state;
  }
};

}  // namespace kelvash::core
