/*
 * Tests the order and timing in which subscribers are called: event channels call the newest
 * listener first, callback lists the oldest first. Named recorders append to a vector of calls,
 * which each test compares with the sequence it expects. For changes made during a call, a fixture
 * arms a hook that one subscriber runs once; the vector is checked, cleared and checked again
 * after a second call, so that each expectation covers a single call. Other tables end a
 * subscriber without unsubscribing it, or let one throw, and check who is still reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <tuple>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/callback_list.h"
#include "engine/channel.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

TEST(Channel, LaterListenersAreCalledFirstAndSynchronously) {
  engine::TypedEventChannel<int> channel;
  std::vector<std::string> calls;
  channel.Register([&](int v) { calls.push_back("first:" + std::to_string(v)); });
  channel.Register([&](int v) { calls.push_back("second:" + std::to_string(v)); });
  // No world exists here and nothing is stepped, so the calls are recorded in time only if Raise
  // makes them before it returns.
  channel.Raise(7);
  EXPECT_EQ(calls, (std::vector<std::string>{"second:7", "first:7"}));
}

TEST(Channel, RaiseWithoutListenersDoesNothing) {
  engine::EventChannel channel;
  // The capture has to exist before the raise, since its lines are what show that an empty channel
  // logs nothing.
  engine::LogCapture log;
  channel.Raise();
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Channel, ListenerThatUnregistersAnotherDuringARaise) {
  engine::EventChannel channel;
  std::vector<int> calls;
  // Registered first and so called last: when the second listener removes it, its turn in the same
  // raise is still to come.
  auto first = channel.Register([&] { calls.push_back(1); });
  channel.Register([&] {
    calls.push_back(2);
    channel.Unregister(first);
  });
  channel.Raise();
  channel.Raise();
  // In the first raise 2 removes the other listener, yet 1 is still called, because the raise
  // under way keeps the members it began with. In the second raise only 2 is left, and
  // unregistering the same handle again changes nothing.
  EXPECT_EQ(calls, (std::vector<int>{2, 1, 2}));
}

TEST(Channel, ListenerComponentsRespondWhileEnabled) {
  engine::World world;
  auto channel = std::make_shared<engine::BoolEventChannel>();
  std::vector<std::string> calls;
  // No frame is stepped before the raise below, so the listener must already be registered when
  // AddComponent returns.
  auto* listener = world.CreateObject("l")->AddComponent<engine::BoolEventListener>([&](auto& l) {
    l.channel = channel;
    l.response.push_back([&](bool v) { calls.push_back(std::string("a") + (v ? "1" : "0")); });
    l.response.push_back([&](bool) { calls.push_back("b"); });
  });
  channel->Raise(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b"})) << "response list in list order";
  listener->SetEnabled(false);
  channel->Raise(true);
  EXPECT_EQ(calls.size(), 2u);
  listener->SetEnabled(true);
  channel->Raise(false);
  // The last entry was already "b" after the first raise, so this check alone proves little. The
  // count does: 2 calls from the first raise, 0 while disabled and 2 from this one make 4.
  EXPECT_EQ(calls.back(), "b");
  EXPECT_EQ(calls.size(), 4u);
}

TEST(SharedVariable, EveryHolderSeesTheSameValue) {
  struct Data {
    int n = 0;
  };
  auto variable = std::make_shared<engine::SharedVariable<std::shared_ptr<Data>>>();
  EXPECT_EQ(variable->Value(), nullptr) << "none before the first set";
  // These are copies of the pointer, so both holders refer to one variable and not to two with
  // equal values.
  auto holderA = variable, holderB = variable;
  auto data = std::make_shared<Data>();
  std::shared_ptr<Data> notified;
  // Connected before the set, since the notification has to have arrived by the time SetValue
  // returns.
  variable->changed.Connect([&](std::shared_ptr<Data> d) { notified = d; });
  holderA->SetValue(data);
  // Identity is compared, not content: a copied Data with the same n would fail.
  EXPECT_EQ(holderB->Value().get(), data.get());
  EXPECT_EQ(notified.get(), data.get());
}

// Records its name followed by the value, so a call with 1 on "a" gives "a1". It holds just a
// pointer to the vector, which must outlive it.
struct Subscriber {
  std::vector<std::string>* calls;
  std::string name;
  void OnEvent(int v) { calls->push_back(name + std::to_string(v)); }
};

// Owns a list; only it may call the list.
template <class... Args>
struct Publisher {
  // Publisher names itself as the list's owner type, which is what gives Fire access to Invoke.
  engine::CallbackList<Publisher, Args...> list;
  void Fire(Args... args) { list.Invoke(args...); }
};

TEST(CallbackList, CallsInSubscriptionOrderAndRemovesTheLastSubscription) {
  Publisher<int> owner;
  auto& list = owner.list;
  std::vector<std::string> calls;
  Subscriber a{&calls, "a"}, b{&calls, "b"};
  list.Add(&a, &Subscriber::OnEvent, "OnEvent");
  list.Add(&b, &Subscriber::OnEvent, "OnEvent");
  // The same target and name once more makes a separate subscription; it is not merged with the
  // first.
  list.Add(&a, &Subscriber::OnEvent, "OnEvent");
  owner.Fire(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a1"}));
  calls.clear();
  // Removal goes by target and name together and takes the newest match: of a, b, a the last one
  // goes and a, b stay. Taking the oldest would have left b, a.
  list.Remove(&a, "OnEvent");
  owner.Fire(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2"})) << "only a's last subscription went";
  // b is subscribed, but not under this name, so nothing matches and both entries stay.
  list.Remove(&b, "Unknown");
  EXPECT_EQ(list.size(), 2u);
}

TEST(CallbackList, MembersMayUnsubscribeWhileTheListIsCalled) {
  Publisher<> owner;
  auto& list = owner.list;
  std::vector<std::string> calls;
  // The values play no part; the two addresses serve as separate identities for Add and Remove.
  // Both subscriptions use the name "h", so the address alone tells them apart.
  int self = 0, other = 0;
  list.Add(&self, "h", [&] {
    calls.push_back("self");
    list.Remove(&self, "h");
    list.Remove(&other, "h");
  });
  list.Add(&other, "h", [&] { calls.push_back("other"); });
  owner.Fire();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other"})) << "this call reaches everyone subscribed when it began";
  owner.Fire();
  // Still the 2 entries of the first call, so the second reached nobody: the removal of other did
  // take effect, just not for the call in which it was made.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(list.HasSubscribers());
}

// Only the owner calls a list or a channel's signal; everyone may subscribe.
template <class L>
concept CallableFromOutside = requires(L& l) { l.Invoke(); };
// Publisher<> has no call arguments, so l.Invoke() would be well formed if it were accessible.
// That leaves access as the reason why the concept is false.
static_assert(!CallableFromOutside<engine::CallbackList<Publisher<>>>);
static_assert(!CallableFromOutside<engine::Signal<Publisher<>, engine::CallOrder::NewestFirst>>);

// --- Listeners disabled, enabled or added while a raise is under way ---------

struct RaiseFixture {
  engine::World world;
  std::shared_ptr<engine::EventChannel> channel = std::make_shared<engine::EventChannel>();
  std::vector<std::string> calls;
  std::map<std::string, engine::EventListener*> listeners;
  std::function<void(RaiseFixture&)> during;  // run once by "C", the first one called

  // Makes an object with one listener whose response records its name. A row may call this during
  // a raise, and the response runs long after Add has returned, so it captures a copy of the name
  // and not the reference.
  engine::EventListener* Add(const std::string& name) {
    auto* l = world.CreateObject(name)->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
      l.channel = channel;
      l.response.push_back([this, name] {
        calls.push_back(name);
        // std::exchange empties the hook before it runs, so a later raise finds none, while the
        // temporary it returns keeps the function alive until it is done. A and B are still
        // waiting for their turn at this point.
        if (name == "C" && during) std::exchange(during, nullptr)(*this);
      });
    });
    listeners[name] = l;
    return l;
  }
};

struct RaiseCase {
  const char* name;
  std::function<void(RaiseFixture&)> setup;   // after A, B, C are registered
  std::function<void(RaiseFixture&)> during;  // inside the first raise
  std::vector<std::string> first, second;     // who each of two raises reaches
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.name; }

class ChannelRaise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(ChannelRaise, ListenersReceiveRaisesOnlyWhileEnabled) {
  const auto& row = GetParam();
  RaiseFixture f;
  for (const char* n : {"A", "B", "C"}) f.Add(n);
  if (row.setup) row.setup(f);
  // Armed after setup, so the change happens inside the raise that follows.
  f.during = row.during;
  f.channel->Raise();
  EXPECT_EQ(f.calls, row.first) << "the raise under way";
  f.calls.clear();
  f.world.Step(1.0f / 60);  // ends the frame: deferred destroys happen
  f.channel->Raise();
  EXPECT_EQ(f.calls, row.second) << "the next raise";
}

// With A, B, C registered in that order, a plain raise calls C, B, A. Disabling a listener or
// deactivating its object takes it out of the raise under way too, while a listener added or
// enabled in mid-raise waits for the next one. Enabling registers it anew, so it becomes the
// newest: B switched off and on gives C, A now and B, C, A next.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelRaise,
    ::testing::Values(
        RaiseCase{"NothingChanges", nullptr, nullptr, {"C", "B", "A"}, {"C", "B", "A"}},
        RaiseCase{"AnotherListenerDisabled", nullptr, [](RaiseFixture& f) { f.listeners["B"]->SetEnabled(false); },
                  {"C", "A"}, {"C", "A"}},
        RaiseCase{"AnotherListenersObjectDeactivated", nullptr,
                  [](RaiseFixture& f) { f.listeners["A"]->gameObject()->SetActive(false); }, {"C", "B"}, {"C", "B"}},
        RaiseCase{"TheCalledListenerDisablesItself", nullptr,
                  [](RaiseFixture& f) { f.listeners["C"]->SetEnabled(false); }, {"C", "B", "A"}, {"B", "A"}},
        RaiseCase{"AnotherListenerDisabledAndEnabledAgain", nullptr,
                  [](RaiseFixture& f) {
                    // Both switches happen within C's call, before B's turn. B is enabled again
                    // when that turn comes and still must be passed over, so it is not enough to
                    // ask at that moment whether it is enabled.
                    f.listeners["B"]->SetEnabled(false);
                    f.listeners["B"]->SetEnabled(true);
                  },
                  {"C", "A"}, {"B", "C", "A"}},
        RaiseCase{"ADisabledListenerEnabled", [](RaiseFixture& f) { f.listeners["B"]->SetEnabled(false); },
                  [](RaiseFixture& f) { f.listeners["B"]->SetEnabled(true); }, {"C", "A"}, {"B", "C", "A"}},
        RaiseCase{"AListenerAdded", nullptr, [](RaiseFixture& f) { f.Add("D"); }, {"C", "B", "A"},
                  {"D", "C", "B", "A"}},
        // Destroying waits for the end of the frame; until then the listener is live.
        RaiseCase{"AnotherListenerDestroyed", nullptr,
                  [](RaiseFixture& f) { f.world.Destroy(f.listeners["A"]->gameObject()); }, {"C", "B", "A"},
                  {"C", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A subscriber that ends without unsubscribing is never called ------------

struct Probe : engine::Component {
  // Has to be set before the first call, as OnEvent uses it without a null check.
  std::vector<std::string>* calls = nullptr;
  std::string name;
  void OnEvent(int v) { calls->push_back(name + std::to_string(v)); }
};

struct PlainSubscriber {
  std::vector<std::string>* calls;
  std::string name;
  // Declared last and therefore destroyed first: the subscription ends while the members that
  // OnEvent reads still exist.
  engine::ScopedConnection connection;
  void OnEvent(int v) { calls->push_back(name + std::to_string(v)); }
};

// Members are destroyed in reverse order, so plain ends its connection while the list in owner
// still exists, and the world goes last.
struct EndFixture {
  engine::World world;
  Publisher<int> owner;
  std::vector<std::string> calls;
  Probe* probe = nullptr;
  std::unique_ptr<PlainSubscriber> plain;

  // Both possible subjects are named "s", so the rows can expect the same "s0" and "s1" whichever
  // of them they subscribe.
  EndFixture() {
    probe = world.CreateObject("probe")->AddComponent<Probe>([&](Probe& p) {
      p.calls = &calls;
      p.name = "s";
    });
    plain = std::make_unique<PlainSubscriber>(PlainSubscriber{&calls, "s", {}});
  }
  // Steps one frame, at whose end the objects and components passed to Destroy are gone.
  void EndFrame() { world.Step(1.0f / 60); }
};

struct EndCase {
  const char* name;
  std::function<void(EndFixture&)> subscribe;  // subscribes the subject, named "s"
  std::function<void(EndFixture&)> end;        // ends it without unsubscribing
  // True where the subject is still live at the second call, as when its destroy waits for the end
  // of the frame.
  bool stillCalled;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CallbackListEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(CallbackListEnd, ASubscriberEndedWithoutUnsubscribingIsNeverCalled) {
  const auto& row = GetParam();
  EndFixture f;
  row.subscribe(f);
  // A bystander that stays subscribed. It comes after the subject, so it also shows that dropping
  // an ended entry does not cost the next one its turn.
  f.owner.list.Add(&f.calls, "keep", [&](int v) { f.calls.push_back("keep" + std::to_string(v)); });
  // Called once while the subject is live; otherwise a row that failed to subscribe anything would
  // pass the check for a missing "s1".
  f.owner.Fire(0);
  ASSERT_EQ(f.calls, (std::vector<std::string>{"s0", "keep0"})) << "oldest first";
  f.calls.clear();
  row.end(f);
  f.owner.Fire(1);
  std::vector<std::string> expected{"keep1"};
  // The subject subscribed before "keep", so its call belongs in front.
  if (row.stillCalled) expected.insert(expected.begin(), "s1");
  EXPECT_EQ(f.calls, expected);
  // An ended subscription has to leave the list as well, not just stay silent. The expected calls
  // number one for each remaining subscription: 1 after an end, 2 while the destroy is pending.
  EXPECT_EQ(f.owner.list.size(), expected.size());
}

auto byMethod = [](EndFixture& f) { f.owner.list.Add(f.probe, &Probe::OnEvent, "OnEvent"); };
// The handler uses the fixture and not the component, so it could run without trouble after the
// component is freed. A subscription that outlived its owner shows here as an extra "s1" and not
// as a read of freed memory.
auto byLambda = [](EndFixture& f) {
  f.owner.list.Add(f.probe, "count", [&f](int v) { f.calls.push_back("s" + std::to_string(v)); });
};

INSTANTIATE_TEST_SUITE_P(
    Table, CallbackListEnd,
    ::testing::Values(
        // The handler reads the freed component: AddressSanitizer reports it if called.
        EndCase{"ComponentByMethodObjectDestroyed", byMethod,
                [](EndFixture& f) {
                  f.world.Destroy(f.probe->gameObject());
                  f.EndFrame();
                },
                false},
        EndCase{"ComponentByMethodComponentDestroyed", byMethod,
                [](EndFixture& f) {
                  // The component goes but its object stays, so the subscription has to follow the
                  // end of the component itself.
                  f.world.Destroy(f.probe);
                  f.EndFrame();
                },
                false},
        EndCase{"ComponentOwnerOfALambdaDestroyed", byLambda,
                [](EndFixture& f) {
                  f.world.Destroy(f.probe->gameObject());
                  f.EndFrame();
                },
                false},
        EndCase{"SceneObjectOwnerDestroyed",
                [](EndFixture& f) {
                  // Here the owner is the scene object and not a component on it.
                  f.owner.list.Add(f.probe->gameObject(), "count",
                                   [&f](int v) { f.calls.push_back("s" + std::to_string(v)); });
                },
                [](EndFixture& f) {
                  f.world.Destroy(f.probe->gameObject());
                  f.EndFrame();
                },
                false},
        EndCase{"DestroyRequestedFrameNotYetOver", byMethod,
                [](EndFixture& f) { f.world.Destroy(f.probe->gameObject()); }, true},
        EndCase{"PlainSubscriberFreedWithItsScopedConnection",
                [](EndFixture& f) {
                  // The subscriber stores the connection to itself, so freeing it ends the
                  // subscription too.
                  f.plain->connection = f.owner.list.Add(f.plain.get(), &PlainSubscriber::OnEvent, "OnEvent");
                },
                [](EndFixture& f) { f.plain.reset(); }, false},
        EndCase{"ScopedConnectionReset",
                [](EndFixture& f) {
                  // Connect takes neither owner nor name, so the returned connection is what this
                  // row has to end the subscription with. The subscriber itself lives on.
                  f.plain->connection = f.owner.list.Connect([&f](int v) { f.calls.push_back("s" + std::to_string(v)); });
                },
                [](EndFixture& f) { f.plain->connection.reset(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallbackList, AComponentNotHeldBySharedPointerCannotOwnASubscription) {
  Publisher<int> owner;
  // On the stack, unlike the components a world makes, so no shared pointer holds it.
  Probe loose;
  // The refusal must leave nothing behind: the list is still empty after the throw.
  EXPECT_THROW(owner.list.Add(&loose, &Probe::OnEvent, "OnEvent"), std::invalid_argument);
  EXPECT_FALSE(owner.list.HasSubscribers());
}

// --- Members changing the list while it is being called ----------------------

struct CallFixture {
  // Held by pointer so that a row can free the publisher, list included, while that list is
  // calling its first member.
  std::unique_ptr<Publisher<>> owner = std::make_unique<Publisher<>>();
  std::vector<std::string> calls;
  std::unique_ptr<PlainSubscriber> second;
  // An unscoped handle: it ends the subscription on request, not when it is destroyed.
  engine::Connection third;
  std::function<void(CallFixture&)> during;  // run once by "first"

  CallFixture() {
    owner->list.Add(&calls, "first", [this] {
      calls.push_back("first");
      // The hook may free the list that is calling this very handler, so the handler and the rest
      // of the call must not depend on the list still being there.
      if (during) std::exchange(during, nullptr)(*this);
    });
    second = std::make_unique<PlainSubscriber>(PlainSubscriber{&calls, "second", {}});
    // The lambda captures a raw pointer, so it must not run once second has been freed. Its call
    // records "second0".
    second->connection = owner->list.Add(second.get(), "h", [s = second.get()] { s->OnEvent(0); });
    // Shares the owner &calls with "first", so a removal finds it by its name.
    third = owner->list.Add(&calls, "third", [this] { calls.push_back("third"); });
  }
};

struct CallCase {
  const char* name;
  std::function<void(CallFixture&)> during;
  std::vector<std::string> first, second;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class CallbackListCall : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallbackListCall, MembersChangingTheListWhileItIsCalled) {
  const auto& row = GetParam();
  CallFixture f;
  f.during = row.during;
  f.owner->Fire();
  EXPECT_EQ(f.calls, row.first) << "the call under way";
  f.calls.clear();
  // Without an owner there is no list to call; calls then stays empty, as the row that frees the
  // owner expects.
  if (f.owner) f.owner->Fire();
  EXPECT_EQ(f.calls, row.second) << "the next call";
}

// Removing by name, disconnecting, clearing and freeing the owner count from the next call on, so
// the call under way still reaches "third". Ending a scoped connection counts at once, since its
// holder may be freed before its turn comes: "second0" is missing from both calls. A member
// connected in mid-call waits for the next one.
INSTANTIATE_TEST_SUITE_P(
    Table, CallbackListCall,
    ::testing::Values(
        CallCase{"RemovesALaterMemberByName", [](CallFixture& f) { f.owner->list.Remove(&f.calls, "third"); },
                 {"first", "second0", "third"}, {"first", "second0"}},
        CallCase{"DisconnectsALaterMember", [](CallFixture& f) { f.third.Disconnect(); },
                 {"first", "second0", "third"}, {"first", "second0"}},
        CallCase{"EndsALaterMembersScopedConnection", [](CallFixture& f) { f.second->connection.reset(); },
                 {"first", "third"}, {"first", "third"}},
        // The freed member's handler reads it: AddressSanitizer reports it if called.
        CallCase{"FreesALaterMemberHoldingItsScopedConnection", [](CallFixture& f) { f.second.reset(); },
                 {"first", "third"}, {"first", "third"}},
        CallCase{"ConnectsANewMember",
                 [](CallFixture& f) { f.owner->list.Connect([&f] { f.calls.push_back("new"); }); },
                 {"first", "second0", "third"}, {"first", "second0", "third", "new"}},
        CallCase{"ClearsTheList", [](CallFixture& f) { f.owner->list.Clear(); }, {"first", "second0", "third"}, {}},
        CallCase{"FreesTheListsOwner", [](CallFixture& f) { f.owner.reset(); }, {"first", "second0", "third"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A subscriber that throws ------------------------------------------------

enum class Misstep { Throws, ThrowsANonException, DisconnectsItselfAndThrows, EndsTheLastAndThrows, FreesTheSignalAndThrows };

// Three subscribers of a callback list or of a channel, named by their place
// in the call ("first", "middle", "last": a channel calls the newest first);
// one of them missteps on the first call only.
struct ThrowFixture {
  // Chooses between the two signals below. Both are created, and the one not chosen has no
  // subscribers.
  bool channel;
  std::unique_ptr<Publisher<>> list = std::make_unique<Publisher<>>();
  std::unique_ptr<engine::EventChannel> events = std::make_unique<engine::EventChannel>();
  std::vector<std::string> calls;
  std::map<std::string, engine::Connection> handles;
  // The same connections as in handles, but resetting one here also keeps its subscriber out of
  // the call under way.
  std::map<std::string, engine::ScopedConnection> scoped;
  std::string who;
  std::optional<Misstep> step;

  ThrowFixture(bool onChannel, std::string misstepper, Misstep misstep)
      : channel(onChannel), who(std::move(misstepper)), step(misstep) {
    // The channel's subscriptions are made in reverse, so both kinds call first, middle, last and
    // one table of expectations serves them both.
    const std::vector<std::string> subscribed =
        channel ? std::vector<std::string>{"last", "middle", "first"} : std::vector<std::string>{"first", "middle", "last"};
    for (const auto& name : subscribed) {
      auto fn = [this, name] { Call(name); };
      handles[name] = channel ? events->Register(fn) : list->list.Add(&calls, name, fn);
      scoped[name] = handles[name];
    }
  }
  // A misstep may have freed the signals; the next call then reaches nobody and logs nothing.
  void Fire() {
    if (channel && events) events->Raise();
    if (!channel && list) list->Fire();
  }
  void Call(const std::string& name) {
    // Recorded before the misstep, so a subscriber that throws still appears in the expected
    // calls.
    calls.push_back(name);
    if (name != who || !step) return;
    // Emptied before the switch, because every case leaves by throwing. The next call thus runs
    // without a misstep.
    switch (*std::exchange(step, std::nullopt)) {
      case Misstep::Throws:
        throw std::runtime_error(name + " broke");
      case Misstep::ThrowsANonException:
        // Not a std::exception, so a handler for that type alone would let it escape from Fire.
        throw 42;
      case Misstep::DisconnectsItselfAndThrows:
        handles[name].Disconnect();
        throw std::runtime_error(name + " broke");
      case Misstep::EndsTheLastAndThrows:
        scoped["last"].reset();
        throw std::runtime_error(name + " broke");
      case Misstep::FreesTheSignalAndThrows:
        // Frees the signal that is calling this function. The name refers to the copy inside the
        // running handler, so that handler must outlive the signal for the message below to be
        // built.
        list.reset();
        events.reset();
        throw std::runtime_error(name + " broke");
    }
  }
};

struct ThrowCase {
  const char* name;
  const char* who;
  Misstep misstep;
  std::vector<std::string> first, next;  // the call under way, the next call
  // The default fits the rows that throw a runtime_error; the row that throws a plain int sets its
  // own text.
  const char* logged = "broke";          // part of the one error line
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class SubscriberThrows : public ::testing::TestWithParam<std::tuple<ThrowCase, bool>> {};

TEST_P(SubscriberThrows, IsLoggedOnceAndTheOthersAreStillCalled) {
  const auto& [row, onChannel] = GetParam();
  engine::LogCapture log;
  ThrowFixture f(onChannel, row.who, row.misstep);
  // The exception has to be caught within the call: if it got out, the subscribers after it would
  // lose their turn.
  EXPECT_NO_THROW(f.Fire());
  EXPECT_EQ(f.calls, row.first) << "the call under way";
  const auto errors = log.Texts(engine::LogLevel::Error);
  // Stops the test on a wrong count, so errors[0] is not read from an empty vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(row.logged), std::string::npos) << errors[0];
  // Counts lines of every level, so nothing may be logged besides the one error.
  EXPECT_EQ(log.Lines().size(), 1u);

  f.calls.clear();
  log.Clear();
  f.Fire();
  EXPECT_EQ(f.calls, row.next) << "the next call";
  EXPECT_TRUE(log.Lines().empty());
}

const std::vector<std::string> kAll = {"first", "middle", "last"};

// Each of the 7 rows runs with false and true, that is on a callback list and on a channel, which
// makes 14 tests.
INSTANTIATE_TEST_SUITE_P(
    Table, SubscriberThrows,
    ::testing::Combine(
        ::testing::Values(
            ThrowCase{"FirstThrows", "first", Misstep::Throws, kAll, kAll, "first broke"},
            ThrowCase{"MiddleThrows", "middle", Misstep::Throws, kAll, kAll, "middle broke"},
            ThrowCase{"LastThrows", "last", Misstep::Throws, kAll, kAll, "last broke"},
            ThrowCase{"ThrowsANonException", "middle", Misstep::ThrowsANonException, kAll, kAll, "failed"},
            ThrowCase{"DisconnectsItselfAndThrows", "middle", Misstep::DisconnectsItselfAndThrows, kAll,
                      {"first", "last"}},
            // Ended mid-call: not called by the call under way either.
            ThrowCase{"EndsALaterOneAndThrows", "first", Misstep::EndsTheLastAndThrows, {"first", "middle"},
                      {"first", "middle"}},
            ThrowCase{"FreesTheSignalAndThrows", "first", Misstep::FreesTheSignalAndThrows, kAll, {}}),
        ::testing::Bool()),
    [](const auto& info) {
      // The suffix keeps the two runs of a row apart, since test names within a suite must be
      // unique: FirstThrowsOnAChannel and FirstThrowsOnACallbackList.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OnAChannel" : "OnACallbackList");
    });

// A listener component's response that throws: the listener's later
// responses and the other listeners still run.
TEST(Channel, AListenersThrowingResponseIsLoggedAndTheRestRun) {
  engine::World world;
  engine::LogCapture log;
  auto channel = std::make_shared<engine::TypedEventChannel<int>>();
  std::vector<std::string> calls;
  // Registered before the component and so called after it: "plain3" shows that the raise goes on
  // past the listener whose response failed.
  channel->Register([&](int v) { calls.push_back("plain" + std::to_string(v)); });
  world.CreateObject("Listener")->AddComponent<engine::TypedEventListener<int>>([&](engine::TypedEventListener<int>& l) {
    l.channel = channel;
    // The second response is reached only if each one is guarded separately; a single guard around
    // the whole list would lose "response3".
    l.response = {[&](int) { throw std::runtime_error("response broke"); },
                  [&](int v) { calls.push_back("response" + std::to_string(v)); }};
  });
  world.RunFrames(1);
  channel->Raise(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"response3", "plain3"}));
  const auto errors = log.Texts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("response broke"), std::string::npos) << errors[0];
}

}  // namespace
