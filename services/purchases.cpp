#include "services/purchases.h"

#include <mutex>

namespace services::purchases {
namespace {
std::mutex g_mutex;
std::shared_ptr<PurchaseService> g_service;
}  // namespace

std::shared_ptr<PurchaseService> Purchases() {
  std::lock_guard lock(g_mutex);
  return g_service;
}

void SetPurchases(std::shared_ptr<PurchaseService> service) {
  std::lock_guard lock(g_mutex);
  g_service = std::move(service);
}

}  // namespace services::purchases
