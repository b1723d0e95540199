#pragma once
// The coin-pack promotion of remote configuration ("bonus_offer"): a bonus in
// percent of a pack's coins for the packs of a price tier and above, with a
// caption. The credit and the badges are worked out here, so the two agree.
#include <optional>
#include <string>
#include <string_view>

namespace kelvash::shop {

class PromoOfferSettings {
 public:
  float percent = 0;    // 0: no offer
  int minPurchase = 0;  // lowest price tier that gets the bonus
  std::string label;

  // The record as JSON: {"percent":..,"minPurchase":..,"label":".."}.
  std::string ToString() const;

  // A "bonus_offer" text read as a record; absent keys stay 0 or empty. None
  // for a text that is not a record of these fields.
  static std::optional<PromoOfferSettings> Parse(std::string_view text);

  // Only a bonus above 0 and at most 1000 % is an offer; anything else (a
  // negative or absurd value) counts as none.
  bool Runs() const;
  bool AppliesToTier(int tier) const { return Runs() && tier >= minPurchase; }

  // The bonus on `coins`, exact to the hundredth of a percent:
  // floor(coins × round(percent × 100) / 10000). 0 when the offer does not run.
  long long BonusOn(long long coins) const;

  // "+" and the percent in its shortest form that reads back the same, with
  // "." as the decimal point, and "%": "+12.5%", "+20%".
  std::string Badge() const;
};

// The price tier of a product id (1, 2, 5, 10, 20; 0 for any other id).
int PriceTier(std::string_view productId);

}  // namespace kelvash::shop
