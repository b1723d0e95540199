#pragma once
// The store's in-app purchases: a catalogue of consumable products (id, the
// number of coins a purchase pays out, the price shown), a purchase request
// that answers later on the main thread, and the promise real stores make
// about unfinished transactions: a bought product stays pending until the
// game finishes it (after it has saved what it granted), and every pending
// purchase is delivered again when asked, a finished one never.
//
// The game reaches the installed service through Purchases(); the program (or
// a test) installs one with SetPurchases. Without one, nothing can be bought.
#include <memory>
#include <string>
#include <vector>

#include "engine/callback_list.h"

namespace services::purchases {

struct Product {
  std::string id;
  double payout = 0;  // coins granted, as the catalogue says
  std::string price;  // display price, as the store shows it
};

// A completed purchase. The transaction id names it until it is finished.
struct Purchase {
  std::string transactionId;
  Product product;
};

struct PurchaseFailure {
  std::string productId;
  std::string reason;  // "cancelled", "unknown product", ...
};

inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kUnknownProduct = "unknown product";
inline constexpr const char* kBusy = "another purchase is under way";
inline constexpr const char* kStoreUnavailable = "store unavailable";

class PurchaseService {
 public:
  virtual ~PurchaseService() = default;

  // The products, in the order the shop shows them.
  virtual std::vector<Product> Catalogue() const = 0;
  // Starts buying `productId`. The outcome arrives later, on the main thread,
  // through `purchased` or `failed`.
  virtual void Buy(const std::string& productId) = 0;
  // Delivers once more, in later frames, every purchase not finished yet.
  virtual void DeliverPending() = 0;
  // The game has granted and saved the purchase: it is never delivered
  // again. False when it could not be recorded (it stays pending).
  virtual bool Finish(const std::string& transactionId) = 0;
  // Whether `transactionId` is bought and not finished.
  virtual bool IsPending(const std::string& transactionId) const = 0;

  engine::CallbackList<PurchaseService, const Purchase&> purchased;
  engine::CallbackList<PurchaseService, const PurchaseFailure&> failed;

 protected:
  void Deliver(const Purchase& purchase) { purchased.Invoke(purchase); }
  void Refuse(const PurchaseFailure& failure) { failed.Invoke(failure); }
};

std::shared_ptr<PurchaseService> Purchases();
void SetPurchases(std::shared_ptr<PurchaseService> service);

}  // namespace services::purchases
