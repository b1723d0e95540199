/*
 * Reads and replaces the purchase service held by engine::Locator; the setter hands its pointer
 * over to it.
 */
#include "services/purchases.h"

#include "engine/services.h"

namespace services::purchases {

std::shared_ptr<PurchaseService> Purchases() { return engine::Locator<PurchaseService>::Value(); }

void SetPurchases(std::shared_ptr<PurchaseService> service) {
  engine::Locator<PurchaseService>::Reset(std::move(service));
}

}  // namespace services::purchases
