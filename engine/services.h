#pragma once
// The outside services (sign-in, database, ads, analytics...): one slot per
// service interface, `Locator<Service>`, reached from anywhere, and the
// program's `Services`, which fills slots and empties them again, the last
// one filled first, when the program ends.
//
// A slot hands out shared references: a service replaced while a caller uses
// it lives until that caller lets go. The one replaced is released after the
// slot's lock, so a service that drains in its destructor holds nobody up.
// The slots themselves are never destroyed, so no service is torn down by
// the order of static destruction at exit: whoever fills a slot empties it.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

template <class Service>
class Locator {
 public:
  Locator() = delete;

  // The service, or null when none is set.
  static std::shared_ptr<Service> Value() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.value;
  }

  // The service; when none is set, or `keep` turns down the one set, the one
  // `make` gives is set first.
  template <class Make, class Keep>
  static std::shared_ptr<Service> ValueOr(Make&& make, Keep&& keep) {
    auto& s = State();
    std::shared_ptr<Service> previous;  // released after the lock
    std::lock_guard lock(s.mutex);
    if (!s.value || !keep(s.value)) {
      previous = std::move(s.value);
      s.value = make();
    }
    return s.value;
  }
  template <class Make>
  static std::shared_ptr<Service> ValueOr(Make&& make) {
    return ValueOr(std::forward<Make>(make), [](const std::shared_ptr<Service>&) { return true; });
  }

  // Sets `service` (null empties the slot) and gives back the one it
  // replaces, for a caller that puts it back later.
  [[nodiscard]] static std::shared_ptr<Service> Exchange(std::shared_ptr<Service> service) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.value, std::move(service));
  }
  static void Reset(std::shared_ptr<Service> service = nullptr) {
    auto previous = Exchange(std::move(service));  // released here, after the lock
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<Service> value;
  };
  static Slot& State() {
    static Slot* slot = new Slot;  // never destroyed: see above
    return *slot;
  }
};

// The program's services. What it installs stays until it ends (or
// `Shutdown`): then each slot it filled is emptied and each step given to
// `AtEnd` runs, in the reverse order of installing, so a service goes before
// the ones it was built on. Declared before the world, it ends after the
// scenes that use its services.
class Services {
 public:
  Services() = default;
  ~Services() { Shutdown(); }
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Sets the service. Installing a service of the same interface again
  // replaces it; its slot is then emptied at the place of the latest.
  template <class Service>
  void Install(std::shared_ptr<Service> service) {
    Locator<Service>::Reset(std::move(service));
    Own<Service>();
  }
  // Takes over the slot as it is (filled by an installer of its own layer):
  // it is emptied when these services end.
  template <class Service>
  void Own() {
    Add(&kKey<Service>, [] { Locator<Service>::Reset(); });
  }
  // Sets the service until these services end, then puts back the one it
  // found: a test's double, in place for the test only.
  template <class Service>
  void Swap(std::shared_ptr<Service> service) {
    auto previous = Locator<Service>::Exchange(std::move(service));
    Add(nullptr, [previous = std::move(previous)]() mutable { Locator<Service>::Reset(std::move(previous)); });
  }
  // A step of the program's end, taken in turn with the slots.
  void AtEnd(std::function<void()> step) { Add(nullptr, std::move(step)); }

  // Runs the end once; a later call does nothing.
  void Shutdown();

 private:
  // One address per interface names its slot.
  template <class Service>
  static constexpr char kKey = 0;
  void Add(const char* key, std::function<void()> step);

  struct Step {
    const char* key;  // the slot's, or null for a step of Swap or AtEnd
    std::function<void()> run;
  };
  std::vector<Step> steps_;
};

}  // namespace engine
