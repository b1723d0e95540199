#pragma once
// Test double of the store: a catalogue set by the test, and each Buy answered
// as scripted (bought, cancelled or failed with a reason), in a later frame
// like the real store, or held until the test releases it.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/purchases.h"

namespace services::purchases {

class ScriptedPurchases final : public PurchaseService {
 public:
  std::vector<Product> catalogue;
  // The answer to the next purchases: none buys, else the failure's reason.
  std::optional<std::string> failWith;
  bool hold = false;          // answers wait for Release()
  bool finishFails = false;   // Finish cannot record (the purchase stays pending)

  std::vector<Product> Catalogue() const override { return catalogue; }
  void Buy(const std::string& productId) override;
  void DeliverPending() override;
  bool Finish(const std::string& transactionId) override;
  bool IsPending(const std::string& transactionId) const override;
  // Answers every held purchase, in order.
  void Release();

  std::vector<std::string> requests;  // product ids asked for
  std::vector<std::string> finished;  // transaction ids finished
  std::vector<Purchase> pending;      // bought, not finished

 private:
  void Answer(const std::string& productId);
  void Post(std::function<void()> fn);
  std::vector<std::string> held_;
  int serial_ = 0;
};

}  // namespace services::purchases
