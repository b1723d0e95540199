#pragma once
// The promotion on the shop screen: a caption and a percentage badge on each
// pack that gets the bonus, and decoration shown while an offer runs. They
// read "bonus_offer" when the screen starts and again when the remote values
// arrive, and show or hide by what it says then, so the badge never promises
// another offer than the one a purchase gets.
#include <optional>
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/shop/promo_offer_settings.h"

namespace kelvash::shop {

// The offer in force: none when "bonus_offer" is empty, unreadable or does
// not run.
std::optional<PromoOfferSettings> CurrentOffer();

class ShopPromoDisplayer : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::Text> promoTxt;
  engine::Ref<engine::Text> priceTxt;
  int price = 0;  // the pack's price tier

  // Hidden until an offer shows it.
  void Awake() override;
  // Shows the offer when it applies to this pack, else hides the badge.
  void Init(const std::optional<PromoOfferSettings>& offer);

 private:
  bool initialised_ = false;
};

class ShopPromo : public engine::Component {
 public:
  std::vector<engine::Ref<ShopPromoDisplayer>> promoDisplayers;

  void Start() override { Refresh(); }
  // The remote values are in force (`firebaseInitialzed`).
  void OnRemoteConfigReady(bool) { Refresh(); }
  void Refresh();
};

class ShineIfPromo : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> objectsToEnable;

  void Start() override { RefreshUi(); }
  void OnRemoteConfigReady(bool) { RefreshUi(); }
  // Shows the decoration while an offer runs, hides it otherwise.
  void RefreshUi();
};

}  // namespace kelvash::shop
