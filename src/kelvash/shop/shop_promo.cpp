/*
 * Shows or hides the shop's promotion pieces according to the current remote offer. Both refresh
 * methods go through CurrentOffer, which reduces an empty, unreadable or inactive offer to
 * nullopt, so the displayers only have to compare price tiers.
 */
#include "kelvash/shop/shop_promo.h"

#include "kelvash/firebase/remote_values.h"

namespace kelvash::shop {

std::optional<PromoOfferSettings> CurrentOffer() {
  const auto text = firebase::RemoteText(firebase::remote_keys::kBonusOffer);
  if (text.empty()) return std::nullopt;
  auto offer = PromoOfferSettings::Parse(text);
  if (!offer || !offer->Runs()) return std::nullopt;
  return offer;
}

void ShopPromoDisplayer::Awake() {
  // A displayer placed inactive wakes when Init shows it: keep that.
  if (!initialised_) gameObject()->SetActive(false);
}

void ShopPromoDisplayer::Init(const std::optional<PromoOfferSettings>& offer) {
  // Set before SetActive, which can run Awake on a displayer that was inactive; Awake would
  // otherwise hide it again.
  initialised_ = true;
  const bool shown = offer && offer->AppliesToTier(price);
  if (shown) {
    if (auto* t = promoTxt.get()) t->text = offer->label;
    if (auto* t = priceTxt.get()) t->text = offer->Badge();
  }
  gameObject()->SetActive(shown);
}

void ShopPromo::Refresh() {
  // Read once, so all the displayers show the same offer.
  const auto offer = CurrentOffer();
  for (auto& ref : promoDisplayers)
    if (auto* d = ref.get()) d->Init(offer);
}

void ShineIfPromo::RefreshUi() {
  const bool runs = CurrentOffer().has_value();
  for (auto& ref : objectsToEnable)
    if (auto* o = ref.get()) o->SetActive(runs);
}

}  // namespace kelvash::shop
