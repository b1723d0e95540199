#pragma once
// Credits purchased coin packs: the pack's coins, the promotion's bonus when
// it applies, no end-of-level interstitial after a larger pack, a save and a
// sound.
//
// No purchase is credited twice or lost, whenever the program is killed: a
// small journal in the data folder says which purchase is being credited
// (with the coins before and after) and which are credited but not yet
// finished with the store, so a purchase the store delivers again after a
// kill is recognised. The journal is written before the save and after it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/core/singleton.h"
#include "services/purchases.h"

namespace kelvash::shop {

class ShopManager : public core::Singleton<ShopManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.shop.ShopManager";
  static constexpr const char* kJournalName = "purchase_journal.json";

  // Authored.
  std::string successSound = "unlock";

  // Listens to the store and asks it for the purchases not finished yet.
  void Start() override;

  // A pack's buy button.
  void Buy(const std::string& productId);

  // The store's answers. A purchase without a transaction id is credited
  // without the journal (nothing to finish).
  void OnPurchaseSuccess(const services::purchases::Purchase& purchase);
  void OnPurchaseFailed(const services::purchases::Product& product, const std::string& reason);

  // The coins a purchase of `product` grants under the "bonus_offer" text
  // `offerText`: the payout truncated to a whole number, plus the bonus when
  // the offer runs and the product's tier reaches its minimum. `unreadable`
  // tells whether the text was not a valid offer.
  static long long CoinsFor(const services::purchases::Product& product, std::string_view offerText,
                            bool* unreadable = nullptr);

 private:
  struct Journal {
    struct Crediting {
      std::string transaction;
      long long coinsBefore = 0;
      long long coinsAfter = 0;
    };
    std::optional<Crediting> crediting;
    std::vector<std::string> credited;  // saved, not yet finished with the store
  };
  std::filesystem::path JournalPath() const;
  Journal ReadJournal() const;
  bool WriteJournal(const Journal& journal) const;
  // Finishes a credited purchase with the store and forgets it.
  void FinishCredited(Journal& journal, const std::string& transaction);
};

}  // namespace kelvash::shop
