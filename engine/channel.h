#pragma once
// Event channels and shared variables: assets that scene components share.
// A raise calls every registered listener once, synchronously, on the calling
// thread; the listener registered last is called first. Listener components
// register while enabled and pass the raised value to their response list.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"

namespace engine {

namespace detail {
template <class... Args>
class ListenerTable {
 public:
  using Fn = std::function<void(Args...)>;
  int Register(Fn fn) {
    int id = nextId_++;
    listeners_.push_back({id, std::make_shared<Fn>(std::move(fn))});
    return id;
  }
  void Unregister(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
  }
  void Raise(Args... args) const {
    if (listeners_.empty()) return;
    // Listeners may (un)register while being called; the raise reaches those
    // registered when it began, newest first.
    auto snapshot = listeners_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) (*it->second)(args...);
  }
  size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<std::pair<int, std::shared_ptr<Fn>>> listeners_;
  int nextId_ = 1;
};
}  // namespace detail

template <class T>
class TypedEventChannel {
 public:
  virtual ~TypedEventChannel() = default;
  std::string name;
  int Register(std::function<void(T)> fn) { return table_.Register(std::move(fn)); }
  void Unregister(int id) { table_.Unregister(id); }
  void Raise(T value) { table_.Raise(value); }
  size_t listenerCount() const { return table_.listenerCount(); }

 private:
  detail::ListenerTable<T> table_;
};

class EventChannel {
 public:
  virtual ~EventChannel() = default;
  std::string name;
  int Register(std::function<void()> fn) { return table_.Register(std::move(fn)); }
  void Unregister(int id) { table_.Unregister(id); }
  void Raise() { table_.Raise(); }
  size_t listenerCount() const { return table_.listenerCount(); }

 private:
  detail::ListenerTable<> table_;
};

class BoolEventChannel : public TypedEventChannel<bool> {};

// An ordered list of calls taking the channel's value, filled by the scene's author.
template <class T>
using ResponseList = std::vector<std::function<void(T)>>;
using VoidResponseList = std::vector<std::function<void()>>;

template <class T, class Channel = TypedEventChannel<T>>
class TypedEventListener : public Component {
 public:
  std::shared_ptr<Channel> channel;
  ResponseList<T> response;

  void OnEnable() override {
    if (channel) id_ = channel->Register([this](T value) { OnEventRaised(value); });
  }
  void OnDisable() override {
    if (channel && id_) channel->Unregister(id_);
    id_ = 0;
  }
  virtual void OnEventRaised(T value) {
    for (auto& call : std::vector(response)) call(value);
  }

 private:
  int id_ = 0;
};

class EventListener : public Component {
 public:
  std::shared_ptr<EventChannel> channel;
  VoidResponseList response;

  void OnEnable() override {
    if (channel) id_ = channel->Register([this] { OnEventRaised(); });
  }
  void OnDisable() override {
    if (channel && id_) channel->Unregister(id_);
    id_ = 0;
  }
  virtual void OnEventRaised() {
    for (auto& call : std::vector(response)) call();
  }

 private:
  int id_ = 0;
};

using BoolEventListener = TypedEventListener<bool, BoolEventChannel>;

// One value shared by every holder of the asset. `changed` is its
// change-notification list, called after each set.
template <class T>
class SharedVariable {
 public:
  virtual ~SharedVariable() = default;
  std::string name;
  const T& Value() const { return value_; }
  void SetValue(T value) {
    value_ = std::move(value);
    changed.Raise(value_);
  }
  TypedEventChannel<T> changed;

 private:
  T value_{};
};

}  // namespace engine
