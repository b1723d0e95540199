#include <gtest/gtest.h>

#include <string>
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
  channel.Raise(7);
  EXPECT_EQ(calls, (std::vector<std::string>{"second:7", "first:7"}));
}

TEST(Channel, RaiseWithoutListenersDoesNothing) {
  engine::EventChannel channel;
  engine::LogCapture log;
  channel.Raise();
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Channel, ListenerThatUnregistersAnotherDuringARaise) {
  engine::EventChannel channel;
  std::vector<int> calls;
  int first = channel.Register([&] { calls.push_back(1); });
  channel.Register([&] {
    calls.push_back(2);
    channel.Unregister(first);
  });
  channel.Raise();
  channel.Raise();
  EXPECT_EQ(calls, (std::vector<int>{2, 1, 2}));
}

TEST(Channel, ListenerComponentsRespondWhileEnabled) {
  engine::World world;
  auto channel = std::make_shared<engine::BoolEventChannel>();
  std::vector<std::string> calls;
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
  EXPECT_EQ(calls.back(), "b");
  EXPECT_EQ(calls.size(), 4u);
}

TEST(SharedVariable, EveryHolderSeesTheSameValue) {
  struct Data {
    int n = 0;
  };
  auto variable = std::make_shared<engine::SharedVariable<std::shared_ptr<Data>>>();
  EXPECT_EQ(variable->Value(), nullptr) << "none before the first set";
  auto holderA = variable, holderB = variable;
  auto data = std::make_shared<Data>();
  std::shared_ptr<Data> notified;
  variable->changed.Register([&](std::shared_ptr<Data> d) { notified = d; });
  holderA->SetValue(data);
  EXPECT_EQ(holderB->Value().get(), data.get());
  EXPECT_EQ(notified.get(), data.get());
}

struct Subscriber {
  std::vector<std::string>* calls;
  std::string name;
  void OnEvent(int v) { calls->push_back(name + std::to_string(v)); }
};

TEST(CallbackList, CallsInSubscriptionOrderAndRemovesTheLastSubscription) {
  engine::CallbackList<int> list;
  std::vector<std::string> calls;
  Subscriber a{&calls, "a"}, b{&calls, "b"};
  list.Add(&a, &Subscriber::OnEvent, "OnEvent");
  list.Add(&b, &Subscriber::OnEvent, "OnEvent");
  list.Add(&a, &Subscriber::OnEvent, "OnEvent");
  list.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a1"}));
  calls.clear();
  list.Remove(&a, "OnEvent");
  list.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2"})) << "only a's last subscription went";
  list.Remove(&b, "Unknown");
  EXPECT_EQ(list.size(), 2u);
}

TEST(CallbackList, MembersMayUnsubscribeWhileTheListIsCalled) {
  engine::CallbackList<> list;
  std::vector<std::string> calls;
  int self = 0, other = 0;
  list.Add(&self, "h", [&] {
    calls.push_back("self");
    list.Remove(&self, "h");
    list.Remove(&other, "h");
  });
  list.Add(&other, "h", [&] { calls.push_back("other"); });
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other"})) << "this call reaches everyone subscribed when it began";
  list.Invoke();
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(list.HasSubscribers());
}

}  // namespace
