// The coin-pack promotion from remote configuration ("bonus_offer"): any text
// reads to an offer or to none; an offer never credits less than a pack's
// coins nor more than its largest bonus, and writes back to the same offer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvash/shop/promo_offer_settings.h"
#include "kelvash/shop/shop_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto offer = kelvash::shop::PromoOfferSettings::Parse(text);
  for (double payout : {100.0, 700.0, 4000.0, 2147483647.0}) {
    const services::purchases::Product pack{"coins_700", payout, "1"};
    const long long coins = kelvash::shop::ShopManager::CoinsFor(pack, text);
    const long long base = static_cast<long long>(payout);
    if (coins < base || coins > base * 11) std::abort();
  }
  if (!offer) return 0;
  if (offer->Badge().empty()) std::abort();
  const auto again = kelvash::shop::PromoOfferSettings::Parse(offer->ToString());
  if (!again || again->minPurchase != offer->minPurchase || again->label != offer->label) std::abort();
  if (!(again->percent == offer->percent) && !(again->percent != again->percent)) std::abort();
  return 0;
}
