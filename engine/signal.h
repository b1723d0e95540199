#pragma once
// One signal type behind the event channels and the components' callback lists.
//
// The public side is the subscribing side: anyone may connect and disconnect.
// Only the signal's owner (the class named as its first template argument)
// may call it, so a button's onClick or the save manager's OnGameSaved cannot
// be fired from outside. The call order is part of the type: channels call the
// newest subscriber first, callback lists the oldest first.
//
// Rules while a call is under way (subscribers may connect and disconnect
// themselves or others at any time):
//   - a call reaches the subscribers connected when it began, never one
//     connected during it; a disconnection takes effect from the next call;
//   - a subscription whose owner is gone is never called again, not even by
//     the call under way. Its owner is gone when the component or scene object
//     it was bound to is destroyed (checked just before each call), or when the
//     ScopedConnection holding it ends;
//   - the signal itself may be destroyed by a subscriber: the call under way
//     keeps what it needs and finishes;
//   - a subscriber that throws is logged (one error line) and the call goes on
//     to the rest: one broken listener must not silence the others, nor fail
//     whoever raised the event.
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace engine {

enum class CallOrder { OldestFirst, NewestFirst };

namespace detail {
struct ConnectionState {
  bool listed = true;  // false once disconnected: later calls skip it
  bool ended = false;  // owner gone: never called again
};

// Runs one subscriber; what it throws is logged, never passed on.
inline std::string SubscriberName(std::string_view tag) {
  return tag.empty() ? std::string("A subscriber") : "Subscriber '" + std::string(tag) + "'";
}
template <class Fn>
void CallSubscriber(std::string_view tag, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(SubscriberName(tag) + " failed: " + e.what());
  } catch (...) {
    Log::Error(SubscriberName(tag) + " failed");
  }
}

// Components and scene objects: held by shared pointers, destroyed before
// they are freed.
template <class T>
concept LifetimeTracked = requires(const T& t) {
  t.weak_from_this();
  { t.IsDestroyed() } -> std::convertible_to<bool>;
};
}  // namespace detail

// A handle to one subscription. Copyable; it outlives its signal harmlessly.
class Connection {
 public:
  Connection() = default;
  // Unsubscribes from the next call on; a call under way still reaches it.
  void Disconnect() {
    if (auto s = state_.lock()) s->listed = false;
  }
  bool connected() const {
    auto s = state_.lock();
    return s && s->listed && !s->ended;
  }

 private:
  template <class, CallOrder, class...>
  friend class Signal;
  friend class ScopedConnection;
  explicit Connection(std::weak_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}
  void End() {
    if (auto s = state_.lock()) {
      s->listed = false;
      s->ended = true;
    }
    state_.reset();
  }
  std::weak_ptr<detail::ConnectionState> state_;
};

// Owns a subscription for as long as it lives: a subscriber that keeps one as
// a member is never called after it is destroyed, even mid-call.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : c_(std::move(c)) {}
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ScopedConnection(ScopedConnection&& other) noexcept : c_(std::exchange(other.c_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      c_.End();
      c_ = std::exchange(other.c_, {});
    }
    return *this;
  }
  ~ScopedConnection() { c_.End(); }

  // Ends the subscription now (no further calls, including the one under way).
  void reset() { c_.End(); }
  bool connected() const { return c_.connected(); }

 private:
  Connection c_;
};

template <class Owner, CallOrder Order, class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;

  Signal() = default;
  // Subscriptions belong to one signal; copying would call them twice.
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // A subscription that lasts until it is disconnected.
  Connection Connect(Fn fn) { return Insert(nullptr, {}, std::move(fn), {}); }
  // A subscription that also ends when `owner` is destroyed.
  template <detail::LifetimeTracked C>
  Connection Connect(C& owner, Fn fn) {
    return Insert(&owner, {}, std::move(fn), LifeOf(owner));
  }

  // Named subscriptions: `owner` and `tag` name a member so it can be removed
  // by name. When the owner is a component or scene object the subscription
  // ends with it; any other owner must outlive it or remove it.
  template <class C>
  Connection Add(C* owner, std::string_view tag, Fn fn) {
    std::function<bool()> alive;
    if constexpr (detail::LifetimeTracked<C>) {
      if (owner) alive = LifeOf(*owner);
    }
    return Insert(owner, tag, std::move(fn), std::move(alive));
  }
  template <class C, class M>
  Connection Add(C* owner, void (M::*method)(Args...), std::string_view tag) {
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the owner");
    return Add(owner, tag, [owner, method](Args... args) { (owner->*method)(args...); });
  }
  // Removes the owner's last subscription with that tag; nothing when none.
  void Remove(const void* owner, std::string_view tag) {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
      auto& s = **it;
      if (s.owner == owner && s.tag == tag && Live(s)) {
        s.listed = false;
        slots_.erase(std::next(it).base());
        return;
      }
    }
  }
  void Clear() {
    for (auto& s : slots_) s->listed = false;
    slots_.clear();
  }

  bool HasSubscribers() const { return size() != 0; }
  size_t size() const {
    size_t n = 0;
    for (auto& s : slots_) n += Live(*s) ? 1 : 0;
    return n;
  }

 private:
  friend Owner;

  struct Slot : detail::ConnectionState {
    const void* owner = nullptr;
    std::string tag;
    Fn fn;
    std::function<bool()> alive;  // empty: no owner to outlive
  };

  template <class C>
  static std::function<bool()> LifeOf(C& owner) {
    auto weak = owner.weak_from_this();
    // A component or object not held by a shared pointer could be freed
    // without notice; refuse it rather than call it blind.
    if (weak.expired()) throw std::invalid_argument("signal owner is not held by a shared pointer");
    return [weak] {
      auto p = weak.lock();
      return p && !p->IsDestroyed();
    };
  }
  static bool Live(const Slot& s) { return s.listed && !s.ended && (!s.alive || s.alive()); }

  Connection Insert(const void* owner, std::string_view tag, Fn fn, std::function<bool()> alive) {
    std::erase_if(slots_, [](const auto& s) { return !Live(*s); });
    auto slot = std::make_shared<Slot>();
    slot->owner = owner;
    slot->tag = std::string(tag);
    slot->fn = std::move(fn);
    slot->alive = std::move(alive);
    slots_.push_back(slot);
    return Connection(slot);
  }

  // Calls the subscribers connected now, in the signal's order.
  void Invoke(Args... args) {
    if (slots_.empty()) return;
    std::erase_if(slots_, [](const auto& s) { return !Live(*s); });
    auto snapshot = slots_;
    auto call = [&](const std::shared_ptr<Slot>& s) {
      if (s->ended || (s->alive && !s->alive())) return;
      detail::CallSubscriber(s->tag, [&] { s->fn(args...); });
    };
    if constexpr (Order == CallOrder::NewestFirst) {
      for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) call(*it);
    } else {
      for (auto& s : snapshot) call(s);
    }
  }

  std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace engine
