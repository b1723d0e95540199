/*
 * Plays the store against the test's catalogue: Buy records the request and, unless held, Answer
 * posts a purchase or a refusal to the main thread. A purchase is pending from its answer until
 * Finish removes it, so DeliverPending can hand it over again.
 */
#include "services/testing/scripted_purchases.h"

#include <algorithm>

#include "engine/main_thread.h"
#include "engine/world.h"

namespace services::purchases {

void ScriptedPurchases::Post(std::function<void()> fn) {
  // With no current world the callback is dropped; a purchase stays pending and can be delivered
  // later.
  if (auto* world = engine::World::CurrentOrNull()) world->mainThread().Post(std::move(fn));
}

void ScriptedPurchases::Buy(const std::string& productId) {
  requests.push_back(productId);
  if (hold) {
    held_.push_back(productId);
    return;
  }
  Answer(productId);
}

void ScriptedPurchases::Release() {
  auto held = std::move(held_);
  held_.clear();
  for (const auto& id : held) Answer(id);
}

void ScriptedPurchases::Answer(const std::string& productId) {
  auto product = std::find_if(catalogue.begin(), catalogue.end(), [&](const Product& p) { return p.id == productId; });
  // A scripted failure wins over an unknown product. It is read here, so a held purchase follows
  // the script as it stands at Release().
  if (failWith || product == catalogue.end()) {
    PurchaseFailure failure{productId, failWith.value_or(kUnknownProduct)};
    Post([this, failure] { Refuse(failure); });
    return;
  }
  Purchase purchase{"scripted-" + std::to_string(++serial_), *product};
  pending.push_back(purchase);
  Post([this, id = purchase.transactionId] {
    for (const auto& p : pending)
      if (p.transactionId == id) {
        // Delivered as a copy because the receiver may call Finish, which erases the entry from
        // pending. Returning also ends the loop over the changed list.
        const Purchase copy = p;
        return Deliver(copy);
      }
  });
}

void ScriptedPurchases::DeliverPending() {
  for (const auto& p : pending)
    Post([this, id = p.transactionId] {
      for (const auto& q : pending)
        if (q.transactionId == id) {
          const Purchase copy = q;
          return Deliver(copy);
        }
    });
}

bool ScriptedPurchases::Finish(const std::string& transactionId) {
  if (finishFails || !IsPending(transactionId)) return false;
  std::erase_if(pending, [&](const Purchase& p) { return p.transactionId == transactionId; });
  finished.push_back(transactionId);
  return true;
}

bool ScriptedPurchases::IsPending(const std::string& transactionId) const {
  return std::any_of(pending.begin(), pending.end(),
                     [&](const Purchase& p) { return p.transactionId == transactionId; });
}

}  // namespace services::purchases
