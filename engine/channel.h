#pragma once
// Event channels and shared variables: assets that scene components share.
// A raise calls every registered listener once, synchronously, on the calling
// thread; the listener registered last is called first. Listener components
// receive raises only while enabled (also when disabled by another listener
// during a raise) and pass the raised value to their response list. A
// listener or a response that throws is logged and the rest are called.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/signal.h"

namespace engine {

template <class T>
class TypedEventChannel {
 public:
  virtual ~TypedEventChannel() = default;
  std::string name;
  Connection Register(std::function<void(T)> fn) { return signal_.Connect(std::move(fn)); }
  // A registration that ends when `owner` (a component) is destroyed.
  template <detail::LifetimeTracked C>
  Connection Register(C& owner, std::function<void(T)> fn) {
    return signal_.Connect(owner, std::move(fn));
  }
  void Unregister(Connection c) { c.Disconnect(); }
  void Raise(T value) { signal_.Invoke(value); }
  size_t listenerCount() const { return signal_.size(); }

 private:
  Signal<TypedEventChannel, CallOrder::NewestFirst, T> signal_;
};

class EventChannel {
 public:
  virtual ~EventChannel() = default;
  std::string name;
  Connection Register(std::function<void()> fn) { return signal_.Connect(std::move(fn)); }
  template <detail::LifetimeTracked C>
  Connection Register(C& owner, std::function<void()> fn) {
    return signal_.Connect(owner, std::move(fn));
  }
  void Unregister(Connection c) { c.Disconnect(); }
  void Raise() { signal_.Invoke(); }
  size_t listenerCount() const { return signal_.size(); }

 private:
  Signal<EventChannel, CallOrder::NewestFirst> signal_;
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
    if (!channel) return;
    registration_ = channel->Register(*this, [this](T value) {
      if (isActiveAndEnabled()) OnEventRaised(value);
    });
  }
  // Ends the registration at once, so a raise under way skips this listener.
  void OnDisable() override { registration_.reset(); }
  virtual void OnEventRaised(T value) {
    for (auto& call : std::vector(response)) detail::CallSubscriber({}, [&] { call(value); });
  }

 private:
  ScopedConnection registration_;
};

class EventListener : public Component {
 public:
  std::shared_ptr<EventChannel> channel;
  VoidResponseList response;

  void OnEnable() override {
    if (!channel) return;
    registration_ = channel->Register(*this, [this] {
      if (isActiveAndEnabled()) OnEventRaised();
    });
  }
  void OnDisable() override { registration_.reset(); }
  virtual void OnEventRaised() {
    for (auto& call : std::vector(response)) detail::CallSubscriber({}, [&] { call(); });
  }

 private:
  ScopedConnection registration_;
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
    changed.Invoke(value_);
  }
  Signal<SharedVariable, CallOrder::NewestFirst, const T&> changed;

 private:
  T value_{};
};

}  // namespace engine
