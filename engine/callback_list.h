#pragma once
// A multicast list of callbacks, like the managers' OnSaveLoaded. Members run in
// the order they subscribed. A member is named by an owner and a tag so that it
// can unsubscribe; unsubscribing removes its last subscription. Invoking works
// on a snapshot, so members may unsubscribe themselves or others while the list
// is being called: this call still reaches everyone who was subscribed when it
// began, the next call reflects the change.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class CallbackList {
 public:
  using Fn = std::function<void(Args...)>;

  // `owner` and `tag` name the member (an object and which of its handlers).
  void Add(const void* owner, std::string_view tag, Fn fn) {
    members_.push_back(std::make_shared<Member>(Member{owner, std::string(tag), std::move(fn)}));
  }
  template <class C>
  void Add(C* owner, void (C::*method)(Args...), std::string_view tag) {
    Add(owner, tag, [owner, method](Args... args) { (owner->*method)(args...); });
  }
  // Removes the last subscription of that member; nothing when there is none.
  void Remove(const void* owner, std::string_view tag) {
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
      if ((*it)->owner == owner && (*it)->tag == tag) {
        members_.erase(std::next(it).base());
        return;
      }
    }
  }
  void Clear() { members_.clear(); }

  bool HasSubscribers() const { return !members_.empty(); }
  size_t size() const { return members_.size(); }

  void Invoke(Args... args) const {
    auto snapshot = members_;
    for (auto& m : snapshot) m->fn(args...);
  }

 private:
  struct Member {
    const void* owner;
    std::string tag;
    Fn fn;
  };
  std::vector<std::shared_ptr<Member>> members_;
};

}  // namespace engine
