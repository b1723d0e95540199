/*
 * Fills typed slots through a Services container and checks the order and moment in which they are
 * emptied again. Test services write their name, and the slots they can still reach, into a shared
 * list from their destructors, so the list shows both the order of ending and what was still in
 * place. The slots are static and outlive a test, so a test has to leave empty the ones it fills.
 */
#include "engine/services.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"

namespace {

// Held by shared_ptr so that the list can still be read after the services and their container are
// gone.
struct Ended {
  std::vector<std::string> order;
};

// A service that notes when it ends and which slots it still reaches then.
struct Probe {
  virtual ~Probe() = default;
};
// The number makes each instantiation a type of its own, and so gives it a locator slot of its
// own.
template <int N>
struct Slot : Probe {
  Slot(std::string name, std::shared_ptr<Ended> ended) : name(std::move(name)), ended(std::move(ended)) {}
  ~Slot() override {
    std::string reach;
    if (engine::Locator<Slot<1>>::Value()) reach += "1";
    if (engine::Locator<Slot<2>>::Value()) reach += "2";
    if (engine::Locator<Slot<3>>::Value()) reach += "3";
    ended->order.push_back(name + (reach.empty() ? "" : " sees " + reach));
  }
  std::string name;
  std::shared_ptr<Ended> ended;
};

TEST(Services, EndInTheReverseOrderOfInstallingAndEachServiceStillReachesTheOnesBeforeIt) {
  auto ended = std::make_shared<Ended>();
  {
    engine::Services services;
    services.Install(std::make_shared<Slot<1>>("first", ended));
    services.Install(std::make_shared<Slot<2>>("second", ended));
    // A step takes its place in the same reverse order: after "third" ends and before "second"
    // does.
    services.AtEnd([ended] { ended->order.push_back("step"); });
    services.Install(std::make_shared<Slot<3>>("third", ended));
    // Installed again: the replaced one goes at once, the new one ends first.
    services.Install(std::make_shared<Slot<1>>("first again", ended));
    // The slot already holds the successor when the old service is destroyed, which is why "first"
    // still sees a 1.
    EXPECT_EQ(ended->order, (std::vector<std::string>{"first sees 123"}));
    ended->order.clear();
  }
  // A slot is emptied before its service is destroyed, so none of them sees its own number: "first
  // again" leaves 2 and 3, "third" then finds only 2, and "second" finds nothing.
  EXPECT_EQ(ended->order, (std::vector<std::string>{"first again sees 23", "third sees 2", "step", "second"}));
  EXPECT_EQ(engine::Locator<Slot<1>>::Value(), nullptr);
  EXPECT_EQ(engine::Locator<Slot<2>>::Value(), nullptr);
}

TEST(Services, ShutdownRunsOnceAndAFailingStepDoesNotStopTheOthers) {
  auto ended = std::make_shared<Ended>();
  engine::LogCapture log;
  {
    engine::Services services;
    services.Install(std::make_shared<Slot<2>>("kept", ended));
    // Added last, so it runs first at shutdown; "kept" must still end after the throw.
    services.AtEnd([] { throw std::runtime_error("disk gone"); });
    services.Shutdown();
    EXPECT_EQ(ended->order, (std::vector<std::string>{"kept"}));
    services.Shutdown();
  }
  EXPECT_EQ(ended->order.size(), 1u) << "the destructor after Shutdown ends nothing again";
  EXPECT_EQ(log.Texts(engine::LogLevel::Error),
            (std::vector<std::string>{"A service failed while it ended: disk gone"}));
}

TEST(Services, OwnEmptiesASlotFilledElsewhere) {
  auto ended = std::make_shared<Ended>();
  {
    engine::Services services;
    engine::Locator<Slot<3>>::Reset(std::make_shared<Slot<3>>("filled by its layer", ended));
    services.Own<Slot<3>>();
  }
  EXPECT_EQ(ended->order, (std::vector<std::string>{"filled by its layer"}));
  EXPECT_EQ(engine::Locator<Slot<3>>::Value(), nullptr);
}

TEST(Services, ASwappedInDoubleIsInPlaceUntilTheyEndThenTheServiceBeforeIsBack) {
  auto ended = std::make_shared<Ended>();
  EXPECT_EQ(engine::Locator<Slot<2>>::Value(), nullptr) << "nothing before it is set";
  engine::Services program;
  program.Install(std::make_shared<Slot<2>>("real", ended));
  auto real = engine::Locator<Slot<2>>::Value();
  {
    engine::Services test;
    auto first = std::make_shared<Slot<2>>("first double", ended);
    test.Swap(first);
    EXPECT_EQ(engine::Locator<Slot<2>>::Value(), first);
    // Leaves it to the container and the slot, not this test, to decide when the double dies.
    first.reset();
    test.Swap(std::make_shared<Slot<2>>("second double", ended));
  }
  EXPECT_EQ(engine::Locator<Slot<2>>::Value(), real) << "swapped twice, the first one found is back";
  // The swaps are undone newest first, each putting back what it found: the second double dies
  // with the first in the slot, the first with the real one there, so both see 2.
  EXPECT_EQ(ended->order, (std::vector<std::string>{"second double sees 2", "first double sees 2"}));
  real.reset();
  program.Shutdown();
  EXPECT_EQ(engine::Locator<Slot<2>>::Value(), nullptr) << "back to none";
}

// The replaced service is released after the slot's lock: its destructor may
// read the slot (as one that drains and reports does) without a deadlock.
struct Reader : Probe {
  ~Reader() override { seen = engine::Locator<Reader>::Value().get(); }
  static inline Reader* seen = nullptr;
};

TEST(Locator, AReplacedServiceEndsOutsideTheLockAndSeesItsSuccessor) {
  engine::Locator<Reader>::Reset(std::make_shared<Reader>());
  auto next = std::make_shared<Reader>();
  engine::Locator<Reader>::Reset(next);
  EXPECT_EQ(Reader::seen, next.get());
  next.reset();
  engine::Locator<Reader>::Reset();
  EXPECT_EQ(Reader::seen, nullptr);
}

TEST(Locator, ValueOrMakesADefaultOnceAndReplacesOneItTurnsDown) {
  engine::Locator<Slot<3>>::Reset();
  auto ended = std::make_shared<Ended>();
  int made = 0;
  auto make = [&] { return std::make_shared<Slot<3>>("default " + std::to_string(++made), ended); };
  auto first = engine::Locator<Slot<3>>::ValueOr(make);
  EXPECT_EQ(engine::Locator<Slot<3>>::ValueOr(make), first);
  EXPECT_EQ(made, 1);
  // Returning false turns the current service down. The lambda reads first by reference, so first
  // must stay set while it is in use.
  auto refuse = [&](const std::shared_ptr<Slot<3>>& s) { return s != first; };
  auto second = engine::Locator<Slot<3>>::ValueOr(make, refuse);
  EXPECT_NE(second, first);
  EXPECT_EQ(engine::Locator<Slot<3>>::ValueOr(make, refuse), second);
  EXPECT_EQ(made, 2);
  // This is the last reference to the replaced default: it dies here, with its successor already
  // in slot 3.
  first.reset();
  EXPECT_EQ(ended->order, (std::vector<std::string>{"default 1 sees 3"}));
  engine::Locator<Slot<3>>::Reset();
}

}  // namespace
