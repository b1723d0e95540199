#pragma once
// The store on a desktop: the catalogue comes from content, a purchase opens
// a dialog in the window (in the game's look and language, see
// services/dialog_look.h) that says plainly that nothing is charged, and Buy
// records the purchase in a ledger in the data folder before the game hears
// of it. The ledger holds the purchases not finished yet; it is rewritten
// whole and atomically on every change, so a kill at any moment leaves the
// old ledger or the new one. A ledger that cannot be read is an error line
// and is kept aside; the store then starts with an empty one.
//
// Objects, for the driver: "TestStore" (the root, dimming the window),
// "TestStore/Title", "TestStore/Product", "TestStore/BuyButton",
// "TestStore/CancelButton". The back key cancels, as Cancel does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "services/purchases.h"

namespace services::purchases {

// The products of a catalogue file ({"products":[{"id","payout","price"}]}).
// A file that cannot be read, or an entry without an id or a positive payout,
// is an error line; the rest is kept.
std::vector<Product> LoadCatalogue(const std::filesystem::path& file);

class TestStore final : public PurchaseService, public std::enable_shared_from_this<TestStore> {
 public:
  static constexpr const char* kDialogName = "TestStore";
  static constexpr const char* kLedgerName = "test_store_ledger.json";

  // Make it with std::make_shared: the dialog and the deliveries hold it weakly.
  TestStore(std::vector<Product> catalogue, std::filesystem::path ledgerFile);

  std::vector<Product> Catalogue() const override { return catalogue_; }
  void Buy(const std::string& productId) override;
  void DeliverPending() override;
  bool Finish(const std::string& transactionId) override;
  bool IsPending(const std::string& transactionId) const override;

  // The dialog's answers.
  void Confirm(const std::string& productId);
  void Cancel(const std::string& productId);

  const std::filesystem::path& ledgerFile() const { return ledgerFile_; }

 private:
  void LoadLedger();
  bool WriteLedger(const std::vector<Purchase>& pending);
  const Product* Find(const std::string& id) const;
  void PostDelivery(const std::string& transactionId);
  void PostFailure(const std::string& productId, const std::string& reason);
  std::string NewTransactionId();

  std::vector<Product> catalogue_;
  std::filesystem::path ledgerFile_;
  std::vector<Purchase> pending_;
  bool loaded_ = false;
  std::uint64_t serial_ = 0;
};

// The dialog's own component.
class TestStoreDialog : public engine::Component {
 public:
  std::weak_ptr<TestStore> store;
  std::string productId;
  void Update() override;
  void Buy();
  void Cancel();
  void OnDestroy() override;

 private:
  bool answered_ = false;
};

}  // namespace services::purchases
